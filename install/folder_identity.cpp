#include "folder_identity.h"

#include "folder_rules.h"
#include "known_folder.h"
#include "staged_file.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

namespace {

// Sharing everything, deletion included, keeps these short opens from blocking other programs that
// use the same file or folder.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// compare clamps the range to the text's length, so a text shorter than the prefix simply differs.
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
        // May step one past the end after the last name, which ends the loop.
        start = end + 1;
    }
    return names;
}

// A return below the buffer size is the length without the terminator; otherwise it is the size
// needed. A path needing 700 characters fails with 512, then succeeds with 701. The loop asks
// again because the path can grow between two calls.
std::wstring final_path_in_form(HANDLE handle, DWORD form) {
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(),
                                                       static_cast<DWORD>(buffer.size()), form);
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length + 1);
    }
}

// The handle's path within its volume ("\\Games\\Orvelund"), whatever its length.
std::wstring name_in_volume(HANDLE handle) {
    // The name follows the structure directly, so the buffer adds 65536 characters to it and needs
    // no retry loop.
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size())))
        return {};
    // FileNameLength counts bytes and the name has no guaranteed terminator, so the length is
    // divided down to characters.
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// Asks for the forms one at a time, so the later queries run only when the earlier ones gave
// nothing. By the last line both system forms are empty, and choose_final_path is left with
// joining the volume part of the opening path to the name within the volume.
std::wstring final_path_of(HANDLE handle, const std::wstring& opened_by) {
    const std::wstring dos = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!dos.empty())
        return extended_path(dos);
    const std::wstring guid = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
    if (!guid.empty())
        return guid;
    return choose_final_path({}, {}, volume_prefix(opened_by), name_in_volume(handle));
}

// The long form of an existing path (no 8.3 short names), so that it compares with the
// known folders by text; the path itself when it has none.
fs::path long_form(const fs::path& path) {
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0)
        return path;
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), buffer.data(), needed);
    // The first call counts the terminator and the second does not, so success is strictly below
    // `needed`. Anything else means the path changed in between, and the given path is kept.
    if (length == 0 || length >= needed)
        return path;
    buffer.resize(length);
    return fs::path(buffer);
}

// Written and matched from this one constant; changing it makes records already on disk stop
// matching.
constexpr const char* record_heading = "Orvelund installation folder";

} // namespace

// An all-zero 128-bit id counts as no id, and the older serial and index are used instead. `wide`
// tells same_file which of the two sources filled the fields.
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

// The zero test comes first, because two unknown ids would otherwise compare equal. Between a wide
// and an older identity only the low 32 bits of the serial count: 0x1122334455667788 agrees with
// 0x55667788. A wide id with a nonzero high half cannot equal an older one, whose high half is
// taken as 0.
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
    // The name must start with a separator because it is appended directly: "C:" and
    // "\Games\Orvelund" give "\\?\C:\Games\Orvelund".
    if (prefix.empty() || name_in_volume.empty() || name_in_volume[0] != L'\\')
        return {};
    return L"\\\\?\\" + prefix + name_in_volume;
}

// Brings the prefixed and plain share forms to one shape before splitting: "\\srv\share\a" becomes
// "UNC\srv\share\a" and yields "UNC\srv\share". A share path without both server and share names
// yields nothing, as does a path whose first name is neither a drive nor a volume.
std::wstring volume_prefix(const std::wstring& path) {
    std::wstring text = path;
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        text = text.substr(4);
    else if (starts_with(text, L"\\\\"))
        text = L"UNC\\" + text.substr(2);
    const std::vector<std::wstring> names = names_of(text);
    if (names.empty())
        return {};
    if (same_name_ignoring_case(names[0], L"UNC"))
        return names.size() >= 3 ? L"UNC\\" + names[1] + L"\\" + names[2] : std::wstring();
    if (names[0].size() == 2 && names[0][1] == L':')
        return names[0];
    if (starts_with(names[0], L"Volume{"))
        return names[0];
    return {};
}

std::wstring plain_path(const std::wstring& path) {
    // The share prefix is tested first and is 8 characters long, so "\\?\UNC\srv\share" becomes
    // "\\srv\share". For a drive, index 4 holds the letter and index 5 the colon.
    if (starts_with(path, L"\\\\?\\UNC\\"))
        return L"\\\\" + path.substr(8);
    if (starts_with(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':')
        return path.substr(4);
    return path; // the volume-GUID form has no other
}

std::wstring extended_path(const std::wstring& path) {
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\"))
        return path;
    std::wstring text = path;
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    if (starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\"))
        return path; // "//?/..." is a device path already; kept as given
    // The separator after the colon is required: "C:a" depends on the drive's current folder, and
    // a prefix would change what it means.
    if (text.size() >= 3 && text[1] == L':' && text[2] == L'\\' &&
        ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')))
        return L"\\\\?\\" + text;
    if (starts_with(text, L"\\\\") && text.size() > 2 && text[2] != L'\\')
        return L"\\\\?\\UNC\\" + text.substr(2);
    return path; // relative, rooted without a drive, or only a drive: not full
}

// Splits "\\?\C:\Games\Orvelund" into the root "C:" and the parts "Games" and "Orvelund". A
// share's root takes two names, so "\\?\UNC\srv" alone stays invalid.
FinalPath split_final_path(const std::wstring& path) {
    FinalPath split;
    std::wstring rest;
    std::size_t root_names = 1;
    // Must come before the shorter prefix, which also matches share paths and would then reject
    // "UNC" as neither a drive nor a volume.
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

// Invalid paths match nothing, not even each other, so two identities without a usable final path
// are not taken for the same place.
bool same_names(const FinalPath& a, const FinalPath& b) {
    if (!a.valid || !b.valid || a.parts.size() != b.parts.size() ||
        !same_name_ignoring_case(a.root, b.root))
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i)
        if (!same_name_ignoring_case(a.parts[i], b.parts[i]))
            return false;
    return true;
}

// Doubt counts as protected: a final path that cannot be split gives true before any comparison.
// The name comparison backs up the ids, which same_file ignores when they are zero.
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

bool describe_handle(HANDLE handle, const std::wstring& opened_by, FileIdentity& identity,
                     DWORD& attributes, DWORD* tag) {
    BY_HANDLE_FILE_INFORMATION info{};
    // This older query is required, while FILE_ID_INFO below is optional and only improves the
    // identity.
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    IdentityFacts facts;
    facts.serial = info.dwVolumeSerialNumber;
    facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    FILE_ID_INFO id_info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof(id_info))) {
        facts.has_id_info = true;
        facts.id_info_volume = id_info.VolumeSerialNumber;
        // The 16-byte identifier is cut into two 64-bit halves, the low one first, to line up with
        // the older index in same_file.
        std::memcpy(&facts.id_info_low, id_info.FileId.Identifier, 8);
        std::memcpy(&facts.id_info_high, id_info.FileId.Identifier + 8, 8);
    }
    identity = identity_from(facts, final_path_of(handle, opened_by));
    attributes = info.dwFileAttributes;
    if (tag != nullptr) {
        FILE_ATTRIBUTE_TAG_INFO tag_info{};
        *tag =
            GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof(tag_info))
                ? tag_info.ReparseTag
                : 0;
    }
    // The outputs are already filled here, but without a final path the result is still false, and
    // callers must not use them.
    return !identity.final_path.empty();
}

std::optional<FileIdentity> file_identity(const fs::path& path, bool as_itself) {
    // Taken as given: a path a user or the system wrote is read as the system reads it; a
    // final path ("\\?\" form, the walked folders and their entries) keeps every name.
    const std::wstring opened_by = path.wstring();
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS. Reading attributes is the only access
    // requested, which is enough for the identity queries.
    const HANDLE handle = CreateFileW(
        opened_by.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (as_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileIdentity identity;
    DWORD attributes = 0;
    const bool known = describe_handle(handle, opened_by, identity, attributes);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return identity;
}

std::vector<fs::path> protected_known_folders() {
    // Every folder the system knows by a known-folder id (Saved Games, Public Documents,
    // SendTo... whatever this system has), not a list of some of them.
    std::vector<fs::path> folders;
    // When the thread already uses another COM model this fails, yet the enumeration is still
    // tried on the COM that is there.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        // The inner block makes the manager release its interface before CoUninitialize runs
        // below.
        ComPtr<IKnownFolderManager> manager;
        KNOWNFOLDERID* ids = nullptr;
        UINT count = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&manager))) &&
            SUCCEEDED(manager->GetFolderIds(&ids, &count))) {
            for (UINT i = 0; i < count; ++i) {
                PWSTR text = nullptr;
                // KF_FLAG_DONT_VERIFY returns the path without checking that the folder exists. A
                // missing folder drops out later, when guarded_identities cannot open it.
                if (SUCCEEDED(SHGetKnownFolderPath(ids[i], KF_FLAG_DONT_VERIFY, nullptr, &text)) &&
                    text != nullptr && text[0] != L'\0')
                    folders.push_back(long_form(fs::path(text)));
                // Freed whether or not the call succeeded; CoTaskMemFree accepts null.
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
    // Only a successful initialisation, including the "already initialised" success code, is
    // balanced here. A failed one must not be, or it would undo a count this function did not add.
    if (SUCCEEDED(com))
        CoUninitialize();
    return folders;
}

// Folders that cannot be opened are skipped. Parents shared by several folders appear more than
// once, which costs repeated comparisons but does not change the answer.
std::vector<FileIdentity> guarded_identities(const std::vector<fs::path>& folders) {
    std::vector<FileIdentity> guarded;
    for (const fs::path& folder : folders) {
        const std::optional<FileIdentity> identity = file_identity(folder);
        if (!identity)
            continue;
        guarded.push_back(*identity);
        // Every folder above a protected one holds it, and is protected too.
        fs::path above = fs::path(plain_path(identity->final_path));
        // Walks up to and including the root: from "C:\a\b" it adds "C:\a" and "C:\", then stops
        // because the root has no relative part. A parent that cannot be opened is skipped and the
        // walk goes on.
        while (above.has_relative_path()) {
            above = above.parent_path();
            if (const std::optional<FileIdentity> outer = file_identity(above))
                guarded.push_back(*outer);
        }
    }
    return guarded;
}

// Enumerates and opens all the protected folders on every call, so it is costly to call in a loop.
bool is_protected_folder(const FileIdentity& folder) {
    return is_protected_identity(folder, guarded_identities(protected_known_folders()));
}

std::string owner_record_text(const FileIdentity& folder, std::uint64_t written) {
    char text[160];
    std::snprintf(text, sizeof(text), "%s\r\n%d %016llx %016llx %016llx %016llx\r\n",
                  record_heading, folder.wide ? 1 : 0,
                  static_cast<unsigned long long>(folder.volume),
                  static_cast<unsigned long long>(folder.file_id),
                  static_cast<unsigned long long>(folder.file_id_high),
                  static_cast<unsigned long long>(written));
    return text;
}

bool changed_when_written(std::uint64_t written, std::uint64_t changed) {
    constexpr std::uint64_t second = 10'000'000; // in 100-ns units
    constexpr std::uint64_t clock_lag = 2 * second;
    constexpr std::uint64_t write_time = 3 * second;
    if (written == 0 || changed == 0)
        return false;
    return changed >= written ? changed - written <= write_time : written - changed <= clock_lag;
}

bool owner_record_matches(const std::string& text, const FileIdentity& folder,
                          std::uint64_t record_changed) {
    const std::string heading = std::string(record_heading) + "\r\n";
    if (text.compare(0, heading.size(), heading) != 0)
        return false;
    int wide = 0;
    unsigned long long volume = 0, low = 0, high = 0, written = 0;
    char end = 0;
    if (std::sscanf(text.c_str() + heading.size(), "%d %llx %llx %llx %llx%c", &wide, &volume, &low,
                    &high, &written, &end) != 6 ||
        end != '\r' || (wide != 0 && wide != 1))
        return false;
    FileIdentity recorded;
    recorded.wide = wide == 1;
    recorded.volume = volume;
    recorded.file_id = low;
    recorded.file_id_high = high;
    return same_file(recorded, folder) && changed_when_written(written, record_changed);
}

bool write_owner_record(const FileIdentity& folder) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const std::string text = owner_record_text(
        folder, (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // Never through a link or over a folder of that name: only a plain file is replaced.
    return write_own_file(folder.final_path + L"\\" + owner_record_file_name, text);
}

bool is_owned_folder(const FileIdentity& folder) {
    const std::wstring path = folder.final_path + L"\\" + owner_record_file_name;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[256];
    DWORD got = 0;
    const bool read = ReadFile(file, buffer, sizeof(buffer), &got, nullptr) != 0;
    FILE_BASIC_INFO times{};
    const bool timed =
        GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof(times)) != 0;
    CloseHandle(file);
    return read && timed && got < sizeof(buffer) &&
           owner_record_matches(std::string(buffer, got), folder,
                                static_cast<std::uint64_t>(times.ChangeTime.QuadPart));
}

fs::path aside_uninstaller_path(const FileIdentity& folder) {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length > temp.size())
        return {};
    temp.resize(length);
    wchar_t name[96];
    // With every number at its full 16 digits the name has 71 characters, so it fits the 96
    // available.
    swprintf(name, 96, L"OrvelundUninstall-%llx-%llx%llx.exe",
             static_cast<unsigned long long>(folder.volume),
             static_cast<unsigned long long>(folder.file_id_high),
             static_cast<unsigned long long>(folder.file_id));
    return fs::path(temp) / name;
}

bool is_aside_uninstaller_name(const std::wstring& name) {
    const std::wstring head = L"OrvelundUninstall-";
    const std::wstring tail = L".exe";
    if (name.size() <= head.size() + tail.size() ||
        !same_name_ignoring_case(name.substr(0, head.size()), head) ||
        !same_name_ignoring_case(name.substr(name.size() - tail.size()), tail))
        return false;
    const std::wstring middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const std::size_t dash = middle.find(L'-');
    if (dash == std::wstring::npos || dash == 0 || dash + 1 == middle.size() ||
        middle.find(L'-', dash + 1) != std::wstring::npos || middle.size() > 48)
        return false;
    return std::all_of(middle.begin(), middle.end(), [](wchar_t c) {
        return c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') ||
               (c >= L'A' && c <= L'F');
    });
}

void remove_stranded_aside_copies() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length > temp.size())
        return;
    temp.resize(length);
    const fs::path folder(temp);
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder / L"OrvelundUninstall-*.exe").c_str(),
                                         FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const fs::path copy = folder / data.cFileName;
        if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            is_aside_uninstaller_name(data.cFileName) && is_product_setup_program(copy))
            DeleteFileW(copy.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
}
