// The running program's own file, which the installer copies as the uninstaller and the
// uninstaller compares with what it removes.
#pragma once

#include <filesystem>

// Full path of the running executable.
std::filesystem::path get_exe_path();
