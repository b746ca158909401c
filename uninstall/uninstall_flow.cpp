#include "uninstall_flow.h"
#include "uninstall_texts.h"

#include "folder_removal.h"
#include "held_command.h"
#include "removal_safety.h"

#include "../install/aside_copies.h"
#include "../install/file_identity.h"
#include "../install/ownership_record.h"
#include "../install/protected_folders.h"
#include "../install/install_list.h"
#include "../install/install_lock.h"
#include "../install/exe_path.h"
#include "../install/known_folder.h"
#include "../install/shortcuts.h"
#include "../install/uninstall_registry.h"
#include "../pack/pack_reader.h"
#include "../toolkit/text_encoding.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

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
    const std::wstring location = registered_install_location();
    if (location.empty())
        return false;
    const std::optional<FileIdentity> named = file_identity(location);
    return named && same_file(*named, folder);
}

// What of the shortcuts and the registration belongs to the installation in `folder`:
// decided before anything is deleted, while their targets still exist. The links' places
// are kept whoever's links are there: an installation stopped while it wrote one left its
// copy beside it, and the Start-menu link's folder is the product's.
struct Belongings {
    fs::path desktop_link;
    fs::path start_menu_link;
    bool desktop_link_ours = false;
    bool start_menu_link_ours = false;
    bool registration = false;
};

Belongings belongings_of(const std::optional<FileIdentity>& folder) {
    Belongings owned;
    if (!folder)
        return owned;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    owned.desktop_link = desktop_shortcut_path();
    owned.desktop_link_ours = shortcut_points_into(owned.desktop_link, *folder);
    owned.start_menu_link = start_menu_shortcut_path();
    owned.start_menu_link_ours = shortcut_points_into(owned.start_menu_link, *folder);
    CoUninitialize();
    owned.registration = registration_names(*folder);
    return owned;
}

void remove_shortcuts(const Belongings& owned) {
    std::error_code ec;
    if (owned.desktop_link_ours)
        fs::remove(owned.desktop_link, ec);
    if (owned.start_menu_link_ours)
        fs::remove(owned.start_menu_link, ec);
    // What an installation stopped while it wrote a link left beside it.
    remove_leftover_link_copy(owned.desktop_link);
    remove_leftover_link_copy(owned.start_menu_link);
    // The Start-menu folder only when nothing else is in it, whoever's links it held; also
    // when an uninstall stopped between the link and its folder left the folder empty.
    if (!owned.start_menu_link.empty())
        fs::remove(owned.start_menu_link.parent_path(), ec);
}

void remove_registration(const Belongings& owned) {
    if (owned.registration)
        delete_uninstall_registry();
}

// The pack's file paths ('\\' separated), as the installer writes them: what of an adopted
// folder is the product's. Empty when the pack cannot be read (then only the product's own
// names are).
std::vector<std::wstring> pack_paths() {
    std::vector<PackEntry> entries;
    if (!load_embedded_pack(entries))
        return {};
    return written_entry_paths(install_list(entries));
}

// Whether the command interpreter takes paths in the "\\?\" form: that of Windows does;
// Wine's (its system library names the Wine version) stops at any path of 260 characters or
// more, in any form.
bool interpreter_takes_long_form() {
    const HMODULE system = GetModuleHandleW(L"ntdll.dll");
    return system == nullptr || GetProcAddress(system, "wine_get_version") == nullptr;
}

// confirm_emptiness, with the registration away while the uninstaller's copy is aside: a
// run stopped then leaves no registration naming an uninstaller that is not there (and the
// next run of either program removes the copy, remove_stranded_aside_copies). Put back as
// it was at once after.
Emptiness emptiness_without_uninstaller(const FileIdentity& root,
                                        const std::vector<ListedEntry>& left, bool registration) {
    const std::vector<RegistryValue> saved =
        registration ? saved_uninstall_registry() : std::vector<RegistryValue>();
    if (!saved.empty())
        delete_uninstall_registry();
    const Emptiness emptiness = confirm_emptiness(root, left.empty() ? L"" : left.front().name);
    if (!saved.empty())
        restore_uninstall_registry(saved);
    return emptiness;
}

void show(const std::wstring& text, const wchar_t* caption, UINT icon) {
    MessageBoxW(nullptr, text.c_str(), caption, MB_OK | icon);
}

} // namespace

void run_uninstall() {
    // Its own current folder (a console standing in a subfolder) would keep that folder.
    wchar_t system_folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system_folder, MAX_PATH);
    if (length != 0 && length < MAX_PATH)
        SetCurrentDirectoryW(system_folder);

    // One at a time: the installation's own lock, held until the uninstall has ended; an
    // installation started meanwhile waits, and is told that an uninstall runs.
    const UninstallLock lock;
    if (lock.busy != LockHolder::nobody) {
        show(lock.busy == LockHolder::uninstall ? uninstall_text::uninstalling_text
                                                : uninstall_text::installing_text,
             uninstall_text::confirm_caption, MB_ICONWARNING);
        return;
    }

    // What an uninstall stopped while its copy was aside left in the temporary folder.
    remove_stranded_aside_copies();

    if (MessageBoxW(nullptr, uninstall_text::confirm_text, uninstall_text::confirm_caption,
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    const fs::path exe = get_exe_path();
    const fs::path folder = exe.parent_path();

    // The folder as the file system knows it, whatever name the uninstaller was started by.
    const std::optional<FileIdentity> root = file_identity(folder);

    InstallationFacts facts;
    facts.folder = root;
    facts.exe = file_identity(exe);
    facts.guarded = guarded_identities(protected_known_folders());
    if (root) {
        facts.top = list_folder(root->final_path);
        facts.owned = is_owned_folder(*root);
    }
    const RemovalScope scope = removal_scope(installation_verdict(facts), facts.owned);
    if (scope == RemovalScope::nothing) {
        // A copy started anywhere else deletes nothing at all: the box says so.
        show(uninstall_text::not_installation_text + folder.wstring(),
             uninstall_text::confirm_caption, MB_ICONWARNING);
        return;
    }
    const Belongings owned = belongings_of(root);

    // In a folder the product did not create, only what it wrote there is its own.
    const std::vector<std::wstring> product_paths =
        scope == RemovalScope::whole_tree ? std::vector<std::wstring>() : pack_paths();
    bool blocked = false;
    bool ours_gone = false;
    {
        RemovalPlan plan;
        if (scope != RemovalScope::whole_tree)
            plan.product_paths = &product_paths;
        plan.before_launcher = [&owned] { remove_shortcuts(owned); };
        plan_removal(*root, plan);
        blocked = plan.blocked;
        if (!blocked)
            ours_gone = carry_out_removal(plan) == 0 && plan.left_alone == 0;
    } // every file the plan held is let go here, before any box is shown
    if (blocked) {
        show(uninstall_text::in_use_text, uninstall_text::confirm_caption,
             MB_ICONWARNING); // nothing has been changed
        return;
    }

    const std::optional<std::vector<ListedEntry>> left = list_folder(root->final_path);
    const bool keep_folder = scope == RemovalScope::product_files_keep_folder;
    const bool listed_empty = left && holds_only_uninstaller(*left);
    // The shortcuts go before the uninstaller's copy is set aside below, so that a run
    // stopped then leaves none naming the launcher.
    if (left && !holds_launcher(*left))
        remove_shortcuts(owned);
    // Only the uninstaller itself may be left for the deferred command.
    const bool folder_goes =
        !keep_folder &&
        removal_may_follow(listed_empty, listed_empty ? emptiness_without_uninstaller(
                                                            *root, *left, owned.registration)
                                                      : Emptiness::unknown);

    // A folder of its own must be empty by now; elsewhere every file of the product must
    // have gone, whatever else stays. Otherwise the registration stays, so that the
    // uninstaller can be run again.
    const bool done = scope == RemovalScope::whole_tree
                          ? folder_goes
                          : ours_gone && left && !holds_launcher(*left);
    // The copy's name is chosen now, before any box: one that nothing in the folder has.
    const std::wstring copy_name =
        left ? free_retired_name(GetCurrentProcessId(), *left) : std::wstring();
    const std::wstring line =
        done && !copy_name.empty()
            ? removal_command_line(plain_path(root->final_path), copy_name, !keep_folder,
                                   interpreter_takes_long_form())
            : std::wstring();
    // Created before the success is told, and let run only once the box is closed; until
    // then it ends with this process, whatever ends it. It holds the uninstall's marker until
    // it has run: an installation started meanwhile, or in the seconds after this process has
    // ended, waits for the removal instead of finding the folder half removed.
    HeldCommand removal = line.empty() ? HeldCommand{} : hold_command(line, lock.marker);
    if (removal.process == nullptr) {
        show(uninstall_text::partly_done_text + folder.wstring() + uninstall_text::partly_done_tail,
             uninstall_text::done_caption, MB_ICONWARNING);
        return;
    }
    if (folder_goes)
        show(uninstall_text::done_text, uninstall_text::done_caption, MB_ICONINFORMATION);
    else
        show(uninstall_text::partly_done_text + folder.wstring() + uninstall_text::partly_done_tail,
             uninstall_text::done_caption, MB_ICONWARNING);

    // Its own copy gets the one name the deferred command deletes: whatever a later
    // installation writes into the folder, its own uninstaller included, stays. Then the
    // command is let run (its pause runs while this process ends), and the record goes last:
    // stopped before it, the uninstall can be run again, or the installer.
    const std::wstring own = root->final_path + L"\\" + exe.filename().wstring();
    const std::wstring retired = root->final_path + L"\\" + copy_name;
    if (!MoveFileExW(own.c_str(), retired.c_str(), 0)) {
        // Something took the name while the box was open: the uninstaller stays as it is,
        // with the registration, and says so.
        end_held(removal);
        show(uninstall_text::partly_done_text + folder.wstring() + uninstall_text::partly_done_tail,
             uninstall_text::done_caption, MB_ICONWARNING);
        return;
    }
    hand_over(removal);
    remove_registration(owned);
}
