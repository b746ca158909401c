#include "removal_safety.h"

#include "../install/protected_folders.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

bool can_quote_for_interpreter(const fs::path& folder) {
    for (wchar_t c : folder.native())
        if (c == L'%' || c == L'!' || c == L'"' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::wstring interpreter_path(const std::wstring& path, bool folder, bool long_form_taken) {
    // A file's path takes MAX_PATH with its terminating zero; a folder's leaves room for a
    // name of 8.3 below it, as the system asks of folders it makes or removes.
    const std::size_t plain_limit = folder ? MAX_PATH - 12 : MAX_PATH;
    if (path.size() < plain_limit)
        return path;
    if (!long_form_taken)
        return {};
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    const std::wstring extended = extended_path(path);
    // Only a full path has a "\\?\" form; anything else would be read from the current
    // folder.
    return extended == path ? std::wstring() : extended;
}

std::wstring removal_command_line(const fs::path& folder, const std::wstring& copy_name,
                                  bool remove_folder, bool long_form_taken) {
    if (folder.empty() || copy_name.empty() || !can_quote_for_interpreter(folder) ||
        !can_quote_for_interpreter(copy_name))
        return {};
    std::wstring text = folder.native();
    if (text.back() != L'\\' && text.back() != L'/')
        text += L'\\';
    const std::wstring copy = interpreter_path(text + copy_name, false, long_form_taken);
    if (copy.empty())
        return {};
    std::wstring then_folder;
    if (remove_folder) {
        const std::wstring own_folder = interpreter_path(folder.native(), true, long_form_taken);
        if (own_folder.empty())
            return {};
        then_folder = L"rmdir \"" + own_folder + L"\" & ";
    }
    // A second's pause before each try: the copy cannot go while the uninstaller that runs
    // from it is still ending, however long that takes on a busy machine.
    std::wstring line = L"cmd.exe /C for /L %i in (1,1," + std::to_wstring(removal_tries) +
                        L") do (ping 127.0.0.1 -n 2 >nul & del /f /q \"" + copy +
                        L"\" 2>nul & if not exist \"" + copy + L"\" (" + then_folder + L"exit))";
    if (line.size() > interpreter_line_limit)
        return {};
    return line;
}

std::wstring free_retired_name(unsigned long process_id, const std::vector<ListedEntry>& top) {
    for (unsigned long step = 0; step < retired_name_tries; ++step) {
        // Kept to 32 bits, as process numbers are: the name stays one of the retired names.
        const std::wstring name = retired_uninstaller_name((process_id + step) & 0xFFFFFFFFul);
        const bool taken = std::any_of(top.begin(), top.end(), [&](const ListedEntry& entry) {
            return same_name_ignoring_case(entry.name, name);
        });
        if (!taken)
            return name;
    }
    return {};
}

bool is_own_entry(const FileIdentity& entry, const FileIdentity& parent,
                  const std::optional<FileIdentity>& final_parent,
                  const std::optional<FileIdentity>& reopened, const TwinEvidence& twins) {
    if (twins.found_elsewhere)
        return false;
    // Once dots are lost, the final path may open a neighbour: an entry in "Orvelund." comes back
    // as one in "Orvelund". Reopening it proves nothing here, so only the comparison of names
    // counts.
    if (twins.walked_lossy)
        return twins.final_is_lossy_walk;
    // A final path that does not lead back to the entry is no evidence of where it lies (the
    // system formed it lossily, or it reached the entry through a link).
    if (!reopened || !same_file(*reopened, entry))
        return false;
    return final_parent && same_file(*final_parent, parent);
}

bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder) {
    FinalPath parent = split_final_path(exe.final_path);
    if (!parent.valid || parent.parts.empty() ||
        !same_name_ignoring_case(parent.parts.back(), uninstaller_file_name))
        return false;
    // With the file name dropped, "C:\Games\Orvelund\UninstallOrvelund.exe" leaves
    // "C:\Games\Orvelund", which must be the folder itself; an uninstaller one level deeper does
    // not match.
    parent.parts.pop_back();
    return same_names(parent, split_final_path(folder.final_path));
}

InstallationVerdict installation_verdict(const InstallationFacts& facts) {
    if (!facts.folder || !facts.exe)
        return InstallationVerdict::unknown_folder;
    if (!is_uninstaller_in(*facts.exe, *facts.folder))
        return InstallationVerdict::not_its_folder;
    // Tested before ownership, so even an owned folder keeps its protection and never reaches
    // whole_tree.
    if (is_protected_identity(*facts.folder, facts.guarded))
        return InstallationVerdict::protected_folder;
    if (!facts.top)
        return InstallationVerdict::unreadable;
    if (!facts.owned && !holds_installation(*facts.top))
        return InstallationVerdict::not_an_installation;
    return InstallationVerdict::installation;
}

bool points_into(const FileIdentity& target_folder, const FileIdentity& folder) {
    return same_file(target_folder, folder);
}

// The surrogate test reads bit 0x20000000 of the tag: a symbolic link, 0xA000000C, has it; a
// deduplicated file, 0x80000013, does not.
bool is_link_tag(bool reparse_point, std::uint32_t tag) {
    // A reparse point whose tag the system does not give is taken for a link: never followed.
    return reparse_point && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

bool falls_back_to_plain_disposition(unsigned long error) {
    switch (error) {
    case ERROR_INVALID_PARAMETER: // the information class or a flag is unknown here
    case ERROR_INVALID_FUNCTION:  // the file system does not take it
    case ERROR_NOT_SUPPORTED:     // POSIX semantics not supported by the file system
    case ERROR_CALL_NOT_IMPLEMENTED:
        return true;
    default: // access denied, in use, not empty...: the deletion itself is refused
        return false;
    }
}

// Unknown does not block: the listing alone then decides.
bool removal_may_follow(bool listing_only_uninstaller, Emptiness confirmed) {
    return listing_only_uninstaller && confirmed != Emptiness::not_empty;
}

EntryAction removal_action(const EntryFacts& facts) {
    if (!facts.inside || !facts.same_volume)
        return EntryAction::leave;
    // Must come before the directory test, since a junction is a directory too and would otherwise
    // be descended into.
    if (facts.opened_as_link)
        return EntryAction::remove_link;
    if (facts.listed_as_link)
        return EntryAction::leave; // opening it followed the link: we hold its target
    if (facts.directory)
        return facts.seen ? EntryAction::leave : EntryAction::descend;
    return EntryAction::remove;
}

RemovalScope removal_scope(InstallationVerdict verdict, bool owned) {
    switch (verdict) {
    case InstallationVerdict::installation:
        return owned ? RemovalScope::whole_tree : RemovalScope::product_files;
    case InstallationVerdict::protected_folder:
        return RemovalScope::product_files_keep_folder;
    default:
        return RemovalScope::nothing;
    }
}

bool is_product_entry(const std::wstring& relative, bool directory,
                      const std::vector<std::wstring>& pack_paths) {
    if (relative.empty())
        return false;
    if (!directory && relative.find(L'\\') == std::wstring::npos && is_product_own_name(relative))
        return true;
    for (const std::wstring& path : pack_paths) {
        if (!directory) {
            // For "data\maps\a.bin", the folder "data" matches because a separator follows its 4
            // characters; "dat" does not.
            if (same_name_ignoring_case(relative, path))
                return true;
        } else if (path.size() > relative.size() && path[relative.size()] == L'\\' &&
                   same_name_ignoring_case(path.substr(0, relative.size()), relative)) {
            return true;
        }
    }
    return false;
}
