// Starting the installed launcher after a successful installation.
#pragma once

#include <filesystem>

// Starts "OrvelundLauncher.exe" from `install_dir`, with that folder as its working folder,
// when it is a regular file there. Never reports or throws.
void launch_installed_launcher(const std::filesystem::path& install_dir);
