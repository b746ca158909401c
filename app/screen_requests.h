// What the window's loop does with a frame's request: the screen draws and asks, the loop
// acts (the folder dialog, the installation worker, the launcher, minimising and closing).
#pragma once

#include "setup_screen.h"

#include "../install/install_state.h"
#include "../pack/pack_reader.h"

#include <windows.h>

#include <thread>
#include <vector>

// What the loop holds for acting on requests, for one run of the window.
struct WindowRun {
    HWND window = nullptr;
    std::thread worker; // empty until the installation starts; joined at teardown
    bool close = false; // the loop ends after this frame
};

// Acts on one frame's request: minimise, the folder dialog into the folder field, the start
// of the installation (the field's text becomes the options' folder), the launcher's start
// from the folder the installation used, closing.
void act_on_request(ScreenRequest request, SetupScreen& screen, InstallState& state,
                    InstallOptions& options, const std::vector<PackEntry>& entries, WindowRun& run);
