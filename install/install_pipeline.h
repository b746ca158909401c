// One installation from start to end: folder, files, uninstaller, shortcuts, registration.
#pragma once

#include "../pack/pack_reader.h"
#include "install_state.h"

#include <filesystem>
#include <vector>

// Performs the installation described by `options`. `state` may be null (the silent run);
// otherwise every step is reported through it. Returns true when the installation completed.
bool perform_install(const std::vector<PackEntry>& entries, const InstallOptions& options,
                     InstallState* state);

// Full path of the running executable.
std::filesystem::path get_exe_path();
