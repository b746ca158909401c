#include "command_line.h"

#include "../install/folder_rules.h"
#include "../install/exe_path.h"
#include "../install/known_folder.h"
#include "../install/uninstall_registry.h"
#include "../uninstall/folder_removal.h"

#include <windows.h>
#include <knownfolders.h>

void parse_command_line(wchar_t** argv, int count, CommandLineOptions& options) {
    for (int i = 1; i < count; ++i) {
        const std::wstring arg = argv[i];
        // True when another word follows. An option that takes a value reads it with `++i`, so the
        // loop never looks at that word as an option; a trailing --dir or --capture-out changes
        // nothing.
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

std::wstring command_program(const std::wstring& command) {
    std::size_t start = command.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return L"";
    if (command[start] == L'"') {
        const std::size_t end = command.find(L'"', start + 1);
        if (end == std::wstring::npos)
            return L"";
        // The count leaves out both quotes: for `"C:\A.exe" /x`, start is 0 and end is 9, so 8
        // characters from index 1 give C:\A.exe.
        return command.substr(start + 1, end - start - 1);
    }
    const std::size_t end = command.find_first_of(L" \t", start);
    return command.substr(start, end == std::wstring::npos ? end : end - start);
}

std::wstring run_default_dir(const std::wstring& default_dir,
                             const std::filesystem::path& registered_exe,
                             const std::optional<FileIdentity>& running,
                             const std::optional<FileIdentity>& registered) {
    if (!running || !registered || !same_file(*running, *registered) ||
        !registered_exe.has_parent_path())
        return default_dir;
    return registered_exe.parent_path().wstring();
}

namespace {

// The UninstallString of the current user's record; empty without one.
std::wstring registered_uninstall_command() {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, L"UninstallString", RRF_RT_REG_SZ,
                     nullptr, nullptr, &bytes) != ERROR_SUCCESS ||
        bytes == 0)
        return L"";
    // The first call only reported the size. One extra character leaves room for a terminator: 10
    // bytes reported gives 6 characters, and 12 bytes are offered to the second call.
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, L"UninstallString", RRF_RT_REG_SZ,
                     nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return L"";
    // Drops the terminator and the spare characters, which would otherwise stay in the string as
    // embedded NULs.
    text.resize(wcslen(text.c_str()));
    return text;
}

} // namespace

std::wstring default_target_dir() {
    const std::wstring default_dir = default_install_dir();
    const std::wstring registered = command_program(registered_uninstall_command());
    if (registered.empty())
        return default_dir;
    return run_default_dir(default_dir, registered, file_identity(get_exe_path()),
                           file_identity(registered));
}
