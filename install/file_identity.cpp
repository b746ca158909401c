/*
 * Answers what a path or an open handle is, by asking the system for ids and, where wanted, a
 * final path. Paths go through one opener to the handle queries; these collect the raw facts,
 * choose between the wide id and the older index, and try several ways to form the final path. The
 * other functions work on text or on identities already taken and touch no file: they add or
 * remove prefixes, split a final path into root and names, and compare the pieces. Sameness of
 * files rests on ids alone, and the name comparisons only say that two texts match.
 */
#include "file_identity.h"

#include "folder_rules.h"

#include <cstring>

namespace fs = std::filesystem;

namespace {

// Others may read, write, rename or delete the file while it is open here.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
        // Two separators in a row, or one at either end, leave an empty stretch that is skipped:
        // "\a\\b\" gives "a" and "b".
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::wstring final_path_in_form(HANDLE handle, DWORD form) {
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                       static_cast<DWORD>(buffer.size()), form);
        if (length == 0)
            return {};
        // A length below the buffer's size is success, without the terminator; otherwise it is the
        // size needed. The loop asks again after growing, since a rename between two calls can
        // make the path longer still.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length + 1);
    }
}

// The handle's path within its volume ("\\Games\\Orvelund"), whatever its length.
std::wstring name_in_volume(HANDLE handle) {
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size())))
        return {};
    // FileNameLength counts bytes, and the name need not end in a terminator, so the length has to
    // be passed.
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::wstring final_path_of(HANDLE handle, const std::wstring& opened_by) {
    const std::wstring dos = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!dos.empty())
        return extended_path(dos);
    const std::wstring guid = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
    if (!guid.empty())
        return guid;
    // Both system forms failed, so the volume is taken from the path the handle was opened by; a
    // relative path names no volume and gives an empty result.
    return choose_final_path({}, {}, volume_prefix(opened_by), name_in_volume(handle));
}

} // namespace

FileIdentity identity_from(const IdentityFacts& facts, const std::wstring& final_path) {
    FileIdentity identity;
    identity.final_path = final_path;
    // A wide id of all zeros counts as not given, because same_file takes zero for "no id"; the
    // older serial and index then stand in and `wide` stays false.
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
    // The name is appended without a separator, so it must bring its own leading backslash: "C:"
    // and "\Games\Orvelund" give "\\?\C:\Games\Orvelund".
    if (prefix.empty() || name_in_volume.empty() || name_in_volume[0] != L'\\')
        return {};
    return L"\\\\?\\" + prefix + name_in_volume;
}

std::wstring volume_prefix(const std::wstring& path) {
    std::wstring text = path;
    // Every accepted spelling is first brought to the form that follows "\\?\": "\\srv\share\a"
    // becomes "UNC\srv\share\a", the same text that "\\?\UNC\srv\share\a" leaves once its four
    // characters are cut.
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        text = text.substr(4);
    else if (starts_with(text, L"\\\\"))
        text = L"UNC\\" + text.substr(2);
    const std::vector<std::wstring> names = names_of(text);
    if (names.empty())
        return {};
    // A network volume needs both server and share; with the server alone there is no volume to
    // name.
    if (same_name_ignoring_case(names[0], L"UNC"))
        return names.size() >= 3 ? L"UNC\\" + names[1] + L"\\" + names[2] : std::wstring();
    if (names[0].size() == 2 && names[0][1] == L':')
        return names[0];
    if (starts_with(names[0], L"Volume{"))
        return names[0];
    return {};
}

std::wstring plain_path(const std::wstring& path) {
    if (starts_with(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    // Index 5 is the colon of "\\?\C:", so only the drive form loses its prefix here.
    if (starts_with(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path; // the volume-GUID form has no other
}

std::wstring extended_path(const std::wstring& path) {
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\"))
        return path;
    std::wstring text = path;
    // The system does not turn '/' into '\' in a "\\?\" path, so it has to be done before the
    // prefix goes on.
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        return path; // "//?/..." is a device path already; kept as given
    // The backslash after the colon is required: "C:a" depends on the drive's current folder and
    // is no full path.
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')))
        return L"\\\\?\\" + text;
    if (starts_with(text, L"\\\\") && text.size() > 2 && text[2] != L'\\')
        return L"\\\\?\\UNC\\" + text.substr(2);
    return path; // relative, rooted without a drive, or only a drive: not full
}

FinalPath split_final_path(const std::wstring& path) {
    FinalPath split;
    std::wstring rest;
    // How many leading names make up the root: two for a network path (server and share), one for
    // a drive or a volume GUID.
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
    // "\\?\C:\a\b" gives root "C:" and parts "a", "b"; "\\?\UNC\srv\share\a" gives root
    // "srv\share" and part "a". A bare root is valid with no parts.
    split.parts.assign(names.begin() + static_cast<std::ptrdiff_t>(root_names), names.end());
    return split;
}

bool same_names(const FinalPath& a, const FinalPath& b) {
    // A path that could not be split equals nothing, not even the same text.
    if (!a.valid || !b.valid || a.parts.size() != b.parts.size() ||
        !same_name_ignoring_case(a.root, b.root))
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!same_name_ignoring_case(a.parts[i], b.parts[i]))
            return false;
    return true;
}

bool describe_handle_ids(HANDLE handle, FileIdentity& identity, DWORD& attributes, DWORD* tag) {
    IdentityFacts facts;
    FILE_ID_INFO id_info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof(id_info))) {
        facts.has_id_info = true;
        facts.id_info_volume = id_info.VolumeSerialNumber;
        // The id is an array of 16 bytes with the low half first, so it is copied out as two
        // 64-bit numbers.
        std::memcpy(&facts.id_info_low, id_info.FileId.Identifier, 8);
        std::memcpy(&facts.id_info_high, id_info.FileId.Identifier + 8, 8);
    }
    // Whether the id is usable is decided by identity_from, not by the call's success: a zero id
    // leaves `wide` false and leads to the older call below. The caller's identity is overwritten
    // even if the function then returns false.
    identity = identity_from(facts, {});
    FILE_BASIC_INFO basic{};
    if (identity.wide &&
        GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic))) {
        // The id and the attributes, without the older call: it asks for the volume's serial
        // number once more (the id comes with its own), under Wine another call to the mount
        // manager, a process of its own, for each handle.
        attributes = basic.FileAttributes;
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info))
            return false;
        facts.serial = info.dwVolumeSerialNumber;
        facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        // The facts still hold any wide id, so when only the attribute query failed the identity
        // stays wide and the older call just supplies the attributes.
        identity = identity_from(facts, {});
        attributes = info.dwFileAttributes;
    }
    // A failed tag query gives 0 and does not make the whole description fail.
    if (tag != nullptr) {
        FILE_ATTRIBUTE_TAG_INFO tag_info{};
        *tag =
            GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof(tag_info))
                ? tag_info.ReparseTag
                : 0;
    }
    return true;
}

bool describe_handle(HANDLE handle, const std::wstring& opened_by, FileIdentity& identity,
                     DWORD& attributes, DWORD* tag) {
    if (!describe_handle_ids(handle, identity, attributes, tag))
        return false;
    // When no final path can be formed the result is false, although the ids and attributes are
    // already filled in.
    identity.final_path = final_path_of(handle, opened_by);
    return !identity.final_path.empty();
}

namespace {

std::optional<FileIdentity> open_and_describe(const fs::path& path, bool as_itself,
                                              bool with_final_path) {
    // Taken as given: a path a user or the system wrote is read as the system reads it; a
    // final path ("\\?\" form, the walked folders and their entries) keeps every name.
    const std::wstring opened_by = path.wstring();
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. Asking only for attributes
    // also works on a file whose contents cannot be opened for reading.
    const HANDLE handle = CreateFileW(
        opened_by.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (as_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileIdentity identity;
    DWORD attributes = 0;
    const bool known = with_final_path ? describe_handle(handle, opened_by, identity, attributes)
                                       : describe_handle_ids(handle, identity, attributes);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return identity;
}

} // namespace

std::optional<FileIdentity> file_identity(const fs::path& path, bool as_itself) {
    return open_and_describe(path, as_itself, true);
}

// Also succeeds for a file whose final path cannot be formed, for which file_identity returns
// nothing.
std::optional<FileIdentity> file_ids(const fs::path& path, bool as_itself) {
    return open_and_describe(path, as_itself, false);
}

std::wstring without_trailing_dots(const std::wstring& name) {
    std::size_t end = name.size();
    // Dots and spaces go in any mix, so "a. ." becomes "a", and a name made only of them becomes
    // empty.
    while (end > 0 && (name[end - 1] == L'.' || name[end - 1] == L' '))
        --end;
    return name.substr(0, end);
}

std::wstring lossy_path(const std::wstring& path) {
    const FinalPath split = split_final_path(path);
    if (!split.valid)
        return path;
    // The split root of a network path is just "server\share", so the UNC marker has to be put
    // back.
    std::wstring rebuilt = path.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? L"\\\\?\\UNC\\" : L"\\\\?\\";
    rebuilt += split.root;
    for (const std::wstring& part : split.parts)
        rebuilt += L"\\" + without_trailing_dots(part);
    // The parts carry no closing backslash. It is restored for a bare root, so "\\?\C:\" does not
    // turn into "\\?\C:"; below the root it is dropped.
    if (split.parts.empty() && !path.empty() && path.back() == L'\\')
        rebuilt += L"\\";
    return rebuilt;
}

std::vector<std::wstring> twins_of(const std::wstring& name,
                                   const std::vector<std::wstring>& listing) {
    std::vector<std::wstring> twins;
    const std::wstring stem = without_trailing_dots(name);
    for (const std::wstring& other : listing)
        if (other != name && same_name_ignoring_case(without_trailing_dots(other), stem))
            twins.push_back(other);
    return twins;
}

bool same_names_but_trailing_dots(const std::wstring& a, const std::wstring& b) {
    FinalPath x = split_final_path(a);
    FinalPath y = split_final_path(b);
    // A name that becomes empty keeps its place in the list, so both paths must still have the
    // same depth to match.
    for (std::wstring& part : x.parts)
        part = without_trailing_dots(part);
    for (std::wstring& part : y.parts)
        part = without_trailing_dots(part);
    return same_names(x, y);
}
