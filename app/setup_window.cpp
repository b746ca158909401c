#include "setup_window.h"

int run_setup_window(HINSTANCE, int, const std::vector<PackEntry>&, CommandLineOptions&) {
    return 0;
}
