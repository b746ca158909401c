// The smallest Windows program: the benchmark's measure of what starting any program
// under Wine costs.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return 0;
}
