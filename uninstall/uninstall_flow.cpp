#include "uninstall_flow.h"

#include "folder_removal.h"
#include "removal_safety.h"

#include "../install/install_lock.h"
#include "../install/exe_path.h"
#include "../install/known_folder.h"
#include "../install/shortcuts.h"
#include "../install/uninstall_registry.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

namespace {

constexpr const wchar_t* confirm_text = L"Ar tikrai norite ištrinti Orvelund iš šio kompiuterio?";
constexpr const wchar_t* confirm_caption = L"Orvelund Šalinimas";
constexpr const wchar_t* done_text = L"Orvelund sėkmingai pašalintas.";
constexpr const wchar_t* done_caption = L"Orvelund";
constexpr const wchar_t* partly_done_text =
    L"Orvelund pašalintas, tačiau dalis failų liko aplanke: ";
constexpr const wchar_t* partly_done_tail = L". Ištrinkite juos patys.";
constexpr const wchar_t* in_use_text = L"Orvelund vis dar veikia arba jo failai naudojami. "
                                       L"Uždarykite žaidimą ir paleidiklį, tada bandykite dar "
                                       L"kartą.";
constexpr const wchar_t* installing_text =
    L"Vyksta Orvelund diegimas. Palaukite, kol jis baigsis, tada bandykite dar kartą.";
constexpr const wchar_t* not_installation_text =
    L"Šis aplankas nėra Orvelund diegimo aplankas, todėl nieko neištrinta: ";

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

// The command interpreter with `line`, windowless, in "C:\", created suspended: nothing runs
// until resume_detached. Null when it cannot be created.
HANDLE create_detached(const std::wstring& line) {
    std::wstring writable = line; // CreateProcessW may write into its command line
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, L"C:\\", &startup, &process))
        return nullptr;
    CloseHandle(process.hProcess);
    return process.hThread;
}

void resume_detached(HANDLE thread) {
    ResumeThread(thread);
    CloseHandle(thread);
}

// Whether the folder holds nothing but the uninstaller, asked of the file system itself rather
// than of a listing: Wine shows Windows programs no dangling Unix link and no link loop. With
// the running uninstaller moved aside for a moment (a running program may be renamed on its
// volume), the folder is marked for deletion, which the system refuses unless it is empty, and
// unmarked at once; then the uninstaller is moved back. Unknown when it cannot be moved aside
// (the temporary folder is on another volume): the listing's word stands.
Emptiness confirm_emptiness(const FileIdentity& root, const std::wstring& uninstaller_name) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length > temp.size())
        return Emptiness::unknown;
    temp.resize(length);
    const std::wstring aside =
        temp + L"OrvelundUninstall-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const std::wstring own = root.final_path + L"\\" + uninstaller_name;
    const bool moved = !uninstaller_name.empty() && MoveFileExW(own.c_str(), aside.c_str(), 0);
    if (!uninstaller_name.empty() && !moved)
        return Emptiness::unknown;
    Emptiness result = Emptiness::not_empty;
    const HANDLE folder = CreateFileW(root.final_path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (SetFileInformationByHandle(folder, FileDispositionInfo, &disposition,
                                       sizeof(disposition))) {
            disposition.DeleteFile = FALSE;
            if (SetFileInformationByHandle(folder, FileDispositionInfo, &disposition,
                                           sizeof(disposition)))
                result = Emptiness::empty;
        }
        CloseHandle(folder);
    }
    if (moved) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (MoveFileExW(aside.c_str(), own.c_str(), 0))
                return result;
            Sleep(20);
        }
        return Emptiness::not_empty; // the uninstaller is not back: nothing more is done
    }
    return result;
}

// The target of a shell link; empty when it cannot be read. COM must be initialised.
fs::path shortcut_target(const fs::path& link) {
    ComPtr<IShellLinkW> shell_link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&shell_link))))
        return {};
    ComPtr<IPersistFile> file;
    if (FAILED(shell_link.As(&file)) || FAILED(file->Load(link.c_str(), STGM_READ)))
        return {};
    std::wstring target(32768, L'\0');
    if (shell_link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, 0) != S_OK)
        return {};
    target.resize(wcslen(target.c_str()));
    return fs::path(target);
}

// True when the shortcut `link` exists and starts a program inside `folder`.
bool shortcut_points_into(const fs::path& link, const FileIdentity& folder) {
    if (link.empty())
        return false;
    const fs::path target = shortcut_target(link);
    if (target.empty())
        return false;
    const std::optional<FileIdentity> holder = file_identity(target.parent_path());
    return holder && points_into(*holder, folder);
}

// True when the registration record names `folder` as the installation's folder.
bool registration_names(const FileIdentity& folder) {
    std::wstring location(32768, L'\0');
    DWORD bytes = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_registry_key, L"InstallLocation", RRF_RT_REG_SZ,
                     nullptr, location.data(), &bytes) != ERROR_SUCCESS)
        return false;
    location.resize(wcslen(location.c_str()));
    if (location.empty())
        return false;
    const std::optional<FileIdentity> named = file_identity(location);
    return named && same_file(*named, folder);
}

// What of the shortcuts and the registration belongs to the installation in `folder`:
// decided before anything is deleted, while their targets still exist.
struct Belongings {
    fs::path desktop_link;
    fs::path start_menu_link;
    bool registration = false;
};

Belongings belongings_of(const std::optional<FileIdentity>& folder) {
    Belongings owned;
    if (!folder)
        return owned;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const fs::path desktop_link = desktop_shortcut_path();
    if (shortcut_points_into(desktop_link, *folder))
        owned.desktop_link = desktop_link;
    const fs::path start_menu_link = start_menu_shortcut_path();
    if (shortcut_points_into(start_menu_link, *folder))
        owned.start_menu_link = start_menu_link;
    CoUninitialize();
    owned.registration = registration_names(*folder);
    return owned;
}

void remove_shortcuts(const Belongings& owned) {
    std::error_code ec;
    if (!owned.desktop_link.empty())
        fs::remove(owned.desktop_link, ec);
    if (!owned.start_menu_link.empty()) {
        fs::remove(owned.start_menu_link, ec);
        fs::remove(owned.start_menu_link.parent_path(), ec); // only when nothing else is in it
    }
}

void remove_registration(const Belongings& owned) {
    if (owned.registration)
        RegDeleteTreeW(HKEY_CURRENT_USER, uninstall_registry_key);
}

void show(const std::wstring& text, const wchar_t* caption, UINT icon) {
    MessageBoxW(nullptr, text.c_str(), caption, MB_OK | icon);
}

} // namespace

std::vector<fs::path> protected_known_folders() {
    // Every folder the system knows by a known-folder id (Saved Games, Public Documents,
    // SendTo... whatever this system has), not a list of some of them.
    std::vector<fs::path> folders;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        ComPtr<IKnownFolderManager> manager;
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&manager))) &&
            SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
            for (UINT i = 0; i < count; ++i) {
                PWSTR text = nullptr;
                if (SUCCEEDED(SHGetKnownFolderPath(ids[i], KF_FLAG_DONT_VERIFY, nullptr, &text)) &&
                    text != nullptr && text[0] != L'\0')
                    folders.push_back(long_form(fs::path(text)));
                CoTaskMemFree(text);
            }
        }
        CoTaskMemFree(ids);
    }
    // The folders every system has, also when the enumeration gives nothing.
    for (const KNOWNFOLDERID* id :
         {&FOLDERID_Profile, &FOLDERID_Desktop, &FOLDERID_Documents, &FOLDERID_LocalAppData,
          &FOLDERID_RoamingAppData, &FOLDERID_ProgramFiles, &FOLDERID_Windows}) {
        const fs::path folder = known_folder(*id);
        if (!folder.empty())
            folders.push_back(long_form(folder));
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return folders;
}

void run_uninstall() {
    // Its own current folder (a console standing in a subfolder) would keep that folder.
    wchar_t system_folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    if (length != 0 && length < MAX_PATH)
        SetCurrentDirectoryW(system_folder);

    // One at a time: the installation's own lock, held until the uninstall has ended.
    const HANDLE lock = CreateMutexW(nullptr, FALSE, install_mutex_name);
    if (lock != nullptr && WaitForSingleObject(lock, 0) == WAIT_TIMEOUT) {
        CloseHandle(lock);
        show(installing_text, confirm_caption, MB_ICONWARNING);
        return;
    }
    struct Release {
        HANDLE mutex;
        ~Release() {
            if (mutex != nullptr) {
                ReleaseMutex(mutex);
                CloseHandle(mutex);
            }
        }
    } release{lock};

    if (MessageBoxW(nullptr, confirm_text, confirm_caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    const fs::path exe = long_form(get_exe_path());
    const fs::path folder = exe.parent_path();

    // The folder as the file system knows it, whatever name the uninstaller was started by.
    const std::optional<FileIdentity> root = file_identity(folder);
    const Belongings owned = belongings_of(root);

    InstallationFacts facts;
    facts.folder = root;
    facts.exe = file_identity(exe);
    facts.guarded = guarded_identities(protected_known_folders());
    if (root)
        facts.top = list_folder(root->final_path);
    if (installation_verdict(facts) != InstallationVerdict::installation) {
        // A copy started anywhere else deletes no file; only what points into its own folder
        // goes.
        remove_shortcuts(owned);
        remove_registration(owned);
        show(not_installation_text + folder.wstring(), confirm_caption, MB_ICONWARNING);
        return;
    }

    bool blocked = false;
    {
        RemovalPlan plan;
        plan_removal(*root, plan);
        blocked = plan.blocked;
        if (!blocked)
            carry_out_removal(plan);
    } // every file the plan held is let go here, before any box is shown
    if (blocked) {
        show(in_use_text, confirm_caption, MB_ICONWARNING); // nothing has been changed
        return;
    }

    // Only the uninstaller itself may be left for the deferred command.
    const std::optional<std::vector<ListedEntry>> left = list_folder(root->final_path);
    const bool listed_empty = left && holds_only_uninstaller(*left);
    const bool emptied = removal_may_follow(
        listed_empty, listed_empty
                          ? confirm_emptiness(*root, left->empty() ? L"" : left->front().name)
                          : Emptiness::unknown);
    if (left && !holds_launcher(*left))
        remove_shortcuts(owned);

    const std::wstring line = removal_command_line(plain_path(root->final_path));
    // Created before the success is told, and let run only once the box is closed.
    const HANDLE removal = emptied && !line.empty() ? create_detached(line) : nullptr;
    if (removal == nullptr) {
        // The registration stays, so that the uninstaller can be run again.
        show(partly_done_text + folder.wstring() + partly_done_tail, done_caption, MB_ICONWARNING);
        return;
    }
    remove_registration(owned);
    show(done_text, done_caption, MB_ICONINFORMATION);

    // Let run only once the box is closed: the running uninstaller's own file cannot be
    // deleted, so the interpreter's pause has to run while this process ends, not while the
    // user reads the box.
    resume_detached(removal);
}
