// Loads the DLL named on the command line by the loader's ordinary search (which looks in
// the program's own folder first) and exits with 0 when it loaded.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2)
        return 2;
    return LoadLibraryW(argv[1]) != nullptr ? 0 : 1;
}
