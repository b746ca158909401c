#include "uninstall_flow.h"
#include "uninstall_decision.h"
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

// The registration set aside while the uninstaller's own file is not where it names it:
// its values saved, then the key deleted (nothing when it is not this installation's, or
// cannot be read); put_registration_back restores exactly those values.
std::vector<RegistryValue> take_registration_away(bool registration) {
    std::vector<RegistryValue> saved =
        registration ? saved_uninstall_registry() : std::vector<RegistryValue>();
    if (!saved.empty())
        delete_uninstall_registry();
    return saved;
}

void put_registration_back(const std::vector<RegistryValue>& saved) {
    if (!saved.empty())
        restore_uninstall_registry(saved);
}

// confirm_emptiness, with the registration away while the uninstaller's copy is aside: a
// run stopped then leaves no registration naming an uninstaller that is not there (and the
// next run of either program removes the copy, remove_stranded_aside_copies). Put back as
// it was at once after.
Emptiness emptiness_without_uninstaller(const FileIdentity& root,
                                        const std::vector<ListedEntry>& left, bool registration) {
    const std::vector<RegistryValue> saved = take_registration_away(registration);
    const Emptiness emptiness = confirm_emptiness(root, left.empty() ? L"" : left.front().name);
    put_registration_back(saved);
    return emptiness;
}

void show(Box box, const std::wstring& folder) {
    const Message message = message_of(box, folder);
    MessageBoxW(nullptr, message.text.c_str(), message.caption,
                MB_OK | (message.warning ? MB_ICONWARNING : MB_ICONINFORMATION));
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
    if (const Box busy = opening_box(lock.busy); busy != Box::none) {
        show(busy, L"");
        return;
    }

    // What an uninstall stopped while its copy was aside left in the temporary folder.
    remove_stranded_aside_copies();

    if (MessageBoxW(nullptr, uninstall_text::confirm_text, uninstall_text::confirm_caption,
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    const fs::path exe = get_exe_path();
    const std::wstring folder = exe.parent_path().wstring();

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
    const Start start = decide_start(installation_verdict(facts), facts.owned);
    if (start.refusal != Box::none) {
        show(start.refusal, folder);
        return;
    }
    const Belongings owned = belongings_of(root);

    const std::vector<std::wstring> product_paths =
        start.product_files_only ? pack_paths() : std::vector<std::wstring>();
    RemovalFacts removal;
    removal.scope = start.scope;
    {
        RemovalPlan plan;
        if (start.product_files_only)
            plan.product_paths = &product_paths;
        plan.before_launcher = [&owned] { remove_shortcuts(owned); };
        plan_removal(*root, plan);
        removal.blocked = plan.blocked;
        if (!removal.blocked)
            removal.ours_gone = carry_out_removal(plan) == 0 && plan.left_alone == 0;
    } // every file the plan held is let go here, before any box is shown
    if (!removal.blocked)
        removal.left = list_folder(root->final_path);

    const AfterRemoval after = decide_after_removal(removal);
    if (after.refusal != Box::none) {
        show(after.refusal, folder); // nothing has been changed
        return;
    }
    if (after.remove_shortcuts)
        remove_shortcuts(owned);

    EndingFacts ending_facts;
    ending_facts.removal = removal;
    if (after.ask_emptiness)
        ending_facts.emptiness =
            emptiness_without_uninstaller(*root, *removal.left, owned.registration);
    ending_facts.process_id = GetCurrentProcessId();
    ending_facts.folder = plain_path(root->final_path);
    ending_facts.long_form_taken = interpreter_takes_long_form();
    const Ending ending = decide_ending(ending_facts);

    // Created before the outcome is told, and let run only once the box is closed; until
    // then it ends with this process, whatever ends it. It holds the uninstall's marker until
    // it has run: an installation started meanwhile, or in the seconds after this process has
    // ended, waits for the removal instead of finding the folder half removed.
    HeldCommand removal_command = ending.command_line.empty()
                                      ? HeldCommand{}
                                      : hold_command(ending.command_line, lock.marker);
    const Closing closing = decide_closing(ending, removal_command.process != nullptr);
    show(closing.box, folder);
    if (!closing.rename)
        return;

    // Its own copy gets the one name the deferred command deletes: whatever a later
    // installation writes into the folder, its own uninstaller included, stays. The
    // registration goes just before (saved, and put back should the rename fail): stopped
    // after the rename, the run leaves no registration naming an uninstaller that is gone;
    // stopped before it, the registered uninstall can be run again. Then the command is let
    // run (its pause runs while this process ends).
    const std::vector<RegistryValue> saved = take_registration_away(owned.registration);
    const std::wstring own = root->final_path + L"\\" + exe.filename().wstring();
    const std::wstring retired = root->final_path + L"\\" + ending.copy_name;
    const Finish finish = decide_finish(MoveFileExW(own.c_str(), retired.c_str(), 0) != 0);
    if (finish.restore_registration)
        put_registration_back(saved);
    if (finish.hand_over)
        hand_over(removal_command);
    else
        end_held(removal_command);
    if (finish.box != Box::none)
        show(finish.box, folder);
}
