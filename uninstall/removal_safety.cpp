#include "removal_safety.h"

#include <windows.h>

#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A final path as the system forms it ("\\?\C:\a\b", "\\?\UNC\server\share\a",
// "\\?\Volume{guid}\a"), split into its root and the names below it. Such a path has no
// '/', no "." or "..", no doubled separators and no trailing dots: there is nothing to
// resolve, only to split. Not `valid` for any other text.
struct FinalPath {
    bool valid = false;
    std::wstring root;               // "C:", "server\share" or "Volume{guid}"
    std::vector<std::wstring> parts; // the names below the root
};

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The names of a path text between its '\\' separators (empty ones dropped).
std::vector<std::wstring> names_of(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

FinalPath split_final_path(const std::wstring& path) {
    FinalPath split;
    std::wstring rest;
    std::size_t root_names = 1;
    if (starts_with(path, L"\\\\?\\UNC\\")) {
        rest = path.substr(8);
        root_names = 2;
    } else if (starts_with(path, L"\\\\?\\")) {
        rest = path.substr(4);
    } else {
        return split;
    }
    const std::vector<std::wstring> names = names_of(rest);
    if (names.size() < root_names)
        return split;
    const std::wstring& first = names[0];
    const bool drive = first.size() == 2 && first[1] == L':';
    if (root_names == 1 && !drive && !starts_with(first, L"Volume{"))
        return split;
    split.valid = true;
    split.root = root_names == 2 ? first + L"\\" + names[1] : first;
    split.parts.assign(names.begin() + static_cast<std::ptrdiff_t>(root_names), names.end());
    return split;
}

// True when both name the same place, letter case ignored.
bool same_names(const FinalPath& a, const FinalPath& b) {
    if (!a.valid || !b.valid || a.parts.size() != b.parts.size() ||
        !equal_ignoring_case(a.root, b.root))
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!equal_ignoring_case(a.parts[i], b.parts[i]))
            return false;
    return true;
}

} // namespace

bool can_quote_for_interpreter(const fs::path& folder) {
    for (wchar_t c : folder.native())
        if (c == L'%' || c == L'!' || c == L'"' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::wstring removal_command_line(const fs::path& folder) {
    if (folder.empty() || !can_quote_for_interpreter(folder))
        return {};
    std::wstring text = folder.native();
    if (text.back() != L'\\' && text.back() != L'/')
        text += L'\\';
    return L"cmd.exe /C ping 127.0.0.1 -n 3 >nul & del /f /q \"" + text + uninstaller_file_name +
           L"\" & rmdir \"" + folder.native() + L"\"";
}

FileIdentity identity_from(const IdentityFacts& facts, const std::wstring& final_path) {
    FileIdentity identity;
    identity.final_path = final_path;
    if (facts.has_id_info && (facts.id_info_low != 0 || facts.id_info_high != 0)) {
        identity.wide = true;
        identity.volume = facts.id_info_volume;
        identity.file_id = facts.id_info_low;
        identity.file_id_high = facts.id_info_high;
    } else {
        identity.volume = facts.serial;
        identity.file_id = facts.index;
    }
    return identity;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    if ((a.file_id == 0 && a.file_id_high == 0) || (b.file_id == 0 && b.file_id_high == 0))
        return false;
    if (a.wide && b.wide)
        return a.volume == b.volume && a.file_id == b.file_id && a.file_id_high == b.file_id_high;
    // The older call's serial is the low half of the 64-bit one, its index the id's low half.
    return static_cast<std::uint32_t>(a.volume) == static_cast<std::uint32_t>(b.volume) &&
           a.file_id == b.file_id && (a.wide ? a.file_id_high : 0) == (b.wide ? b.file_id_high : 0);
}

std::wstring choose_final_path(const std::wstring& dos_form, const std::wstring& guid_form,
                               const std::wstring& prefix, const std::wstring& name_in_volume) {
    if (!dos_form.empty())
        return dos_form;
    if (!guid_form.empty())
        return guid_form;
    if (prefix.empty() || name_in_volume.empty() || name_in_volume[0] != L'\\')
        return {};
    return L"\\\\?\\" + prefix + name_in_volume;
}

std::wstring volume_prefix(const std::wstring& path) {
    std::wstring text = path;
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        text = text.substr(4);
    else if (starts_with(text, L"\\\\"))
        text = L"UNC\\" + text.substr(2);
    const std::vector<std::wstring> names = names_of(text);
    if (names.empty())
        return {};
    if (equal_ignoring_case(names[0], L"UNC"))
        return names.size() >= 3 ? L"UNC\\" + names[1] + L"\\" + names[2] : std::wstring();
    if (names[0].size() == 2 && names[0][1] == L':')
        return names[0];
    if (starts_with(names[0], L"Volume{"))
        return names[0];
    return {};
}

bool is_own_entry(const FileIdentity& entry, const FileIdentity& parent,
                  const std::optional<FileIdentity>& final_parent,
                  const std::optional<FileIdentity>& reopened) {
    // A final path that does not lead back to the entry is no evidence of where it lies (the
    // system formed it lossily, or it reached the entry through a link).
    if (!reopened || !same_file(*reopened, entry))
        return false;
    return final_parent && same_file(*final_parent, parent);
}

std::wstring plain_path(const std::wstring& path) {
    if (starts_with(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    if (starts_with(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path; // the volume-GUID form has no other
}

bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded) {
    const FinalPath name = split_final_path(folder.final_path);
    if (!name.valid || name.parts.empty())
        return true; // a drive, share or volume root, or no final path at all
    for (const FileIdentity& g : guarded) {
        if (same_file(folder, g) || same_names(split_final_path(g.final_path), name))
            return true;
    }
    return false;
}

bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder) {
    FinalPath parent = split_final_path(exe.final_path);
    if (!parent.valid || parent.parts.empty() ||
        !equal_ignoring_case(parent.parts.back(), uninstaller_file_name))
        return false;
    parent.parts.pop_back();
    return same_names(parent, split_final_path(folder.final_path));
}

InstallationVerdict installation_verdict(const InstallationFacts& facts) {
    if (!facts.folder || !facts.exe)
        return InstallationVerdict::unknown_folder;
    if (!is_uninstaller_in(*facts.exe, *facts.folder))
        return InstallationVerdict::not_its_folder;
    if (is_protected_identity(*facts.folder, facts.guarded))
        return InstallationVerdict::protected_folder;
    if (!facts.top)
        return InstallationVerdict::unreadable;
    if (!holds_installation(*facts.top))
        return InstallationVerdict::not_an_installation;
    return InstallationVerdict::installation;
}

bool points_into(const FileIdentity& target_folder, const FileIdentity& folder) {
    return same_file(target_folder, folder);
}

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

bool removal_may_follow(bool listing_only_uninstaller, Emptiness confirmed) {
    return listing_only_uninstaller && confirmed != Emptiness::not_empty;
}

EntryAction removal_action(const EntryFacts& facts) {
    if (!facts.inside || !facts.same_volume)
        return EntryAction::leave;
    if (facts.opened_as_link)
        return EntryAction::remove_link;
    if (facts.listed_as_link)
        return EntryAction::leave; // opening it followed the link: we hold its target
    if (facts.directory)
        return facts.seen ? EntryAction::leave : EntryAction::descend;
    return EntryAction::remove;
}
