#include "launcher_start.h"

#include "folder_rules.h"

#include <windows.h>
#include <shellapi.h>

#include <system_error>

namespace fs = std::filesystem;

void launch_installed_launcher(const fs::path& install_dir) {
    const fs::path launcher = install_dir / launcher_file_name;
    // Any error of the status query (access denied, a name the system refuses) counts as
    // "not a regular file": nothing is started, and nothing is thrown to the caller.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(launcher, ec)) || ec)
        return;
    ShellExecuteW(nullptr, L"open", launcher.c_str(), nullptr, install_dir.c_str(), SW_SHOWNORMAL);
}
