#include "uninstall_flow.h"

#include "removal_safety.h"

#include "../install/install_pipeline.h"
#include "../install/shortcuts.h"
#include "../install/uninstall_registry.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* confirm_text = L"Ar tikrai norite ištrinti Orvelund iš šio kompiuterio?";
constexpr const wchar_t* confirm_caption = L"Orvelund Šalinimas";
constexpr const wchar_t* done_text = L"Orvelund sėkmingai pašalintas.";
constexpr const wchar_t* done_caption = L"Orvelund";

// The long form of an existing path (no 8.3 short names), so that it compares with the
// known folders by text; the path itself when it has none.
fs::path long_form(const fs::path& path) {
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), needed);
    if (length == 0 || length >= needed)
        return path;
    buffer.resize(length);
    return fs::path(buffer);
}

// Starts the command interpreter with `line`, windowless, in "C:\", without waiting for it.
void start_detached(const std::wstring& line) {
    std::wstring writable = line; // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       L"C:\\", &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

} // namespace

std::vector<fs::path> protected_known_folders() {
    static const KNOWNFOLDERID* const ids[] = {
        &FOLDERID_Profile,
        &FOLDERID_Desktop,
        &FOLDERID_Documents,
        &FOLDERID_Downloads,
        &FOLDERID_Music,
        &FOLDERID_Pictures,
        &FOLDERID_Videos,
        &FOLDERID_LocalAppData,
        &FOLDERID_RoamingAppData,
        &FOLDERID_LocalAppDataLow,
        &FOLDERID_Programs,
        &FOLDERID_StartMenu,
        &FOLDERID_Startup,
        &FOLDERID_ProgramFiles,
        &FOLDERID_ProgramFilesX86,
        &FOLDERID_ProgramFilesX64,
        &FOLDERID_ProgramFilesCommon,
        &FOLDERID_ProgramData,
        &FOLDERID_Windows,
        &FOLDERID_System,
        &FOLDERID_UserProfiles,
        &FOLDERID_Public,
        &FOLDERID_PublicDesktop,
        &FOLDERID_CommonPrograms,
    };
    std::vector<fs::path> folders;
    for (const KNOWNFOLDERID* id : ids) {
        fs::path folder = known_folder(*id);
        if (!folder.empty())
            folders.push_back(long_form(folder));
    }
    return folders;
}

void run_uninstall() {
    if (MessageBoxW(nullptr, confirm_text, confirm_caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    const fs::path exe = get_exe_path();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::error_code ec;
    const fs::path desktop_link = desktop_shortcut_path();
    if (!desktop_link.empty())
        fs::remove(desktop_link, ec);
    const fs::path start_menu_link = start_menu_shortcut_path();
    if (!start_menu_link.empty()) {
        fs::remove(start_menu_link, ec);
        fs::remove(start_menu_link.parent_path(), ec); // only when nothing else is in it
    }
    CoUninitialize();

    RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key);

    // The folder goes only when this is the uninstaller of an installation, the folder is no
    // drive root, profile or known folder, and its name passes the interpreter unchanged.
    const fs::path folder =
        removable_installation_folder(long_form(exe), protected_known_folders());
    const std::wstring line = removal_command_line(folder);

    MessageBoxW(nullptr, done_text, done_caption, MB_ICONINFORMATION);

    // Started only once the box is closed: the running uninstaller's own file cannot be
    // deleted, so the interpreter's pause has to run while this process ends, not while the
    // user reads the box.
    if (!line.empty())
        start_detached(line);
}
