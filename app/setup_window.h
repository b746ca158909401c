// The interactive mode: the setup window, its Direct3D 11 device and the frame loop.
#pragma once

#include "command_line.h"

#include "../pack/pack_reader.h"

#include <windows.h>

#include <vector>

// Exit code when no Direct3D 11 device (hardware or WARP) could be created.
constexpr int exit_no_graphics = 3;

// Runs the setup window until it closes; returns the process exit code (0, or
// exit_no_graphics when the graphics could not be started).
int run_setup_window(HINSTANCE instance, int show_command, const std::vector<PackEntry>& entries,
                     CommandLineOptions& options);
