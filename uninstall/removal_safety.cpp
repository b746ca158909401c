#include "removal_safety.h"

#include <windows.h>

#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A path text split into its root and its folder names, as Windows resolves it.
struct FolderName {
    bool absolute = false;
    std::wstring root;               // "C:" or "\\server\share"
    std::vector<std::wstring> parts; // the names below the root
};

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::wstring> split_names(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\\', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring name = text.substr(start, end - start);
        if (name == L"..") {
            if (!names.empty())
                names.pop_back();
        } else if (name != L".") {
            // Windows drops trailing dots and spaces of a name: "Users." is "Users".
            while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
                name.pop_back();
            if (!name.empty())
                names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

FolderName parse_folder(const fs::path& path) {
    std::wstring text = path.wstring();
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    if (starts_with(text, L"\\\\?\\UNC\\"))
        text = L"\\\\" + text.substr(8);
    else if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        text = text.substr(4);

    FolderName folder;
    if (starts_with(text, L"Volume{")) {
        // "\\?\Volume{guid}\...": a volume without a drive letter; its GUID names the root.
        std::vector<std::wstring> names = split_names(text);
        folder.absolute = !names.empty();
        if (folder.absolute) {
            folder.root = names[0];
            folder.parts.assign(names.begin() + 1, names.end());
        }
        return folder;
    }
    if (starts_with(text, L"\\\\")) {
        std::vector<std::wstring> names = split_names(text.substr(2));
        folder.absolute = !names.empty();
        folder.root = L"\\\\";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i < 2)
                folder.root += (i == 0 ? L"" : L"\\") + names[i];
            else
                folder.parts.push_back(names[i]);
        }
        return folder;
    }
    const bool drive =
        text.size() >= 2 && text[1] == L':' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z'));
    if (!drive)
        return folder; // relative, or rooted without a drive: not absolute
    const std::wstring rest = text.substr(2);
    folder.absolute = rest.empty() || rest[0] == L'\\';
    folder.root = text.substr(0, 2);
    folder.parts = split_names(rest);
    return folder;
}

// True when `outer` is `inner` or one of the folders above it.
bool is_same_or_above(const FolderName& outer, const FolderName& inner) {
    if (!outer.absolute || !inner.absolute || !equal_ignoring_case(outer.root, inner.root))
        return false;
    if (outer.parts.size() > inner.parts.size())
        return false;
    for (std::size_t i = 0; i < outer.parts.size(); ++i)
        if (!equal_ignoring_case(outer.parts[i], inner.parts[i]))
            return false;
    return true;
}

} // namespace

bool is_protected_folder(const fs::path& folder, const std::vector<fs::path>& protected_folders) {
    const FolderName name = parse_folder(folder);
    if (!name.absolute || name.parts.empty())
        return true;
    for (const fs::path& p : protected_folders) {
        if (p.empty())
            continue;
        if (is_same_or_above(name, parse_folder(p)))
            return true;
    }
    return false;
}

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
    const std::vector<std::wstring> names = split_names(text);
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
    const FolderName name = parse_folder(folder.final_path);
    if (!name.absolute || name.parts.empty())
        return true;
    for (const FileIdentity& g : guarded) {
        if (same_file(folder, g))
            return true;
        const FolderName other = parse_folder(g.final_path);
        if (other.absolute && other.parts.size() == name.parts.size() &&
            is_same_or_above(other, name))
            return true;
    }
    return false;
}

bool is_uninstaller_in(const FileIdentity& exe, const FileIdentity& folder) {
    const fs::path exe_path(exe.final_path);
    if (!equal_ignoring_case(exe_path.filename().wstring(), uninstaller_file_name))
        return false;
    const FolderName parent = parse_folder(exe_path.parent_path().wstring());
    const FolderName outer = parse_folder(folder.final_path);
    return parent.absolute && outer.absolute && parent.parts.size() == outer.parts.size() &&
           is_same_or_above(outer, parent);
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
