#include "command_line.h"

#include "../install/folder_rules.h"
#include "../install/known_folder.h"

#include <windows.h>
#include <knownfolders.h>

void parse_command_line(wchar_t** argv, int count, CommandLineOptions& options) {
    for (int i = 1; i < count; ++i) {
        const std::wstring arg = argv[i];
        const bool has_value = i + 1 < count;
        if (arg == L"--silent" || arg == L"/S") {
            options.silent = true;
        } else if (arg == L"--uninstall") {
            options.uninstall = true;
        } else if (arg == L"--dir") {
            if (has_value)
                options.install.target_dir = argv[++i];
        } else if (arg == L"--no-shortcuts") {
            options.install.desktop_shortcut = false;
            options.install.start_menu_shortcut = false;
        } else if (arg == L"--no-registry") {
            options.install.write_registry = false;
        } else if (arg == L"--no-launch") {
            options.install.launch_after = false;
        } else if (arg == L"--capture-out") {
            if (has_value)
                options.capture_out = std::filesystem::path(argv[++i]);
        }
    }
}

std::wstring default_install_dir() {
    const std::filesystem::path local_app_data = known_folder(FOLDERID_LocalAppData);
    if (local_app_data.empty())
        return L"C:\\Orvelund";
    return append_product_folder(local_app_data.wstring());
}
