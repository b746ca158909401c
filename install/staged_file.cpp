/*
 * Puts bytes in place through a temporary file that is written whole, flushed and then renamed
 * over the final name by its open handle. StagedFile's handle carries the state: stage_file opens
 * it, write_staged and copy_into_staged append to it, and commit_staged or discard_staged ends it
 * and resets it to INVALID_HANDLE_VALUE. Before a name is created, look_at_name gathers what
 * stands there, temporary_name_use judges it, and clear_leftover deletes a plain file but leaves a
 * folder or a link. A failed write keeps the handle open, so the caller must not commit after it;
 * the destructor then deletes the part written.
 */
#include "staged_file.h"

#include "folder_rules.h"

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 1 MiB for one read or write, which fits the DWORD count of WriteFile however large the whole
// size is.
constexpr std::size_t write_piece = std::size_t(1) << 20;
// Shares everything, as a narrower share would make the open fail on a file that another process
// holds for writing or deletion.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool starts_with(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The last name of a path text after its last separator.
std::wstring last_name(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring final_path_in_form(HANDLE handle, DWORD form) {
    std::wstring path(1024, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), form);
    // A length that does not fit comes back as the size needed with the terminating zero; one that
    // fits comes back without it. A path of 1500 characters gives 1501 first, the buffer grows to
    // 1502, and the second call gives 1500. If it still does not fit, the path was changed in
    // between and counts as unknown.
    if (length >= path.size()) {
        path.resize(length + 1);
        length =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), form);
    }
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    return path;
}

// The final path of a handle, in the drive-letter form, or in the volume-GUID form on a
// volume the system gives no letter.
std::wstring final_path_of(HANDLE handle) {
    const std::wstring dos = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return !dos.empty() ? dos : final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
}

} // namespace

std::wstring folder_final_path(const fs::path& folder) {
    // Links on the way are followed here, so the result is the real folder. Without
    // FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    std::wstring path = final_path_of(handle);
    CloseHandle(handle);
    return path;
}

// Both sides are final paths, so the folder may be reached by a link or a short name. The last
// name is compared as given: an 8.3 name does not match the long one the system reports. An
// unknown path on either side counts as no match.
bool is_named_in(HANDLE handle, const std::wstring& folder_final, const std::wstring& name) {
    const std::wstring final_path = final_path_of(handle);
    if (final_path.empty() || folder_final.empty())
        return false;
    std::wstring expected = folder_final;
    // A drive root ends in a backslash already: "\\?\C:\" and "a.lnk" must give "\\?\C:\a.lnk",
    // with no doubled separator.
    if (expected.back() != L'\\')
        expected += L'\\';
    expected += name;
    return same_name_ignoring_case(final_path, expected);
}

namespace {

// Whether an open handle is the file at `opened_by` in that folder itself. A link the system
// followed in spite of FILE_FLAG_OPEN_REPARSE_POINT ends elsewhere.
bool is_at_own_name(HANDLE handle, const fs::path& opened_by) {
    return is_named_in(handle, folder_final_path(opened_by.parent_path()),
                       last_name(opened_by.native()));
}

// What an open handle says it is.
bool facts_by_handle(HANDLE handle, const fs::path& opened_by, NameFacts& facts) {
    // On failure `facts` is left as it was, and the caller has to treat the name as unknown.
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info)))
        return false;
    facts.present = true;
    facts.known = true;
    facts.attributes = info.FileAttributes;
    facts.reparse_tag =
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
    // Also true when a final path cannot be had, so doubt leads to a refusal.
    facts.leads_elsewhere = !is_at_own_name(handle, opened_by);
    return true;
}

// FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is judged by its attributes.
HANDLE open_as_itself(const fs::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

TemporaryNameUse temporary_name_use(const NameFacts& facts) {
    if (!facts.present)
        return TemporaryNameUse::create;
    if (!facts.known)
        return TemporaryNameUse::refuse;
    // Any reparse point, not only the name surrogates: what the system would do when opening
    // it is not the product's to find out by writing.
    if ((facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        facts.reparse_tag != 0 || facts.leads_elsewhere)
        return TemporaryNameUse::refuse;
    return TemporaryNameUse::remove_leftover;
}

// The pointer leads into `names` and lasts as long as that vector is unchanged; null means that no
// name is refused.
const TemporaryName* first_refused_name(const std::vector<TemporaryName>& names) {
    for (const TemporaryName& name : names)
        if (temporary_name_use(name.facts) == TemporaryNameUse::refuse)
            return &name;
    return nullptr;
}

NameFacts look_at_name(const fs::path& path) {
    NameFacts facts;
    // The listing shows the name itself, a link as a link, also where the system could not
    // open a link as itself.
    WIN32_FIND_DATAW data;
    const HANDLE find =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // Not listed: nothing there (no such name, no such folder, a file where a folder
        // would be), unless the system keeps from telling.
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            // This is the error of the attribute look-up, not of the listing. ERROR_FILE_NOT_FOUND
            // gives absent and known, so the name may be created; ERROR_ACCESS_DENIED gives
            // present and unknown, so it is refused.
            const DWORD error = GetLastError();
            facts.present = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        } else {
            facts.present = true;
        }
        facts.known = !facts.present;
        return facts;
    }
    FindClose(find);
    facts.present = true;
    facts.attributes = data.dwFileAttributes;
    facts.reparse_tag =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    if (temporary_name_use(facts) == TemporaryNameUse::refuse)
        return facts;
    // Listed as a plain file: opened as itself, to see that it is one.
    const HANDLE handle = open_as_itself(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        facts.known = false; // a link that leads nowhere, or nothing this user may look at
        return facts;
    }
    NameFacts held;
    if (facts_by_handle(handle, path, held)) {
        // The two looks are joined: a folder or link bit seen by either one is enough to refuse.
        facts.attributes |= held.attributes;
        facts.reparse_tag = facts.reparse_tag != 0 ? facts.reparse_tag : held.reparse_tag;
        facts.leads_elsewhere = held.leads_elsewhere;
    } else {
        facts.known = false;
    }
    CloseHandle(handle);
    return facts;
}

bool clear_leftover(const fs::path& path) {
    const NameFacts seen = look_at_name(path);
    const TemporaryNameUse use = temporary_name_use(seen);
    if (use == TemporaryNameUse::create)
        return true;
    if (use == TemporaryNameUse::refuse)
        return false;
    // Looked at again through the handle that deletes it: what is deleted is what was judged.
    const HANDLE handle = open_as_itself(path, DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    NameFacts held;
    bool deleted = false;
    if (facts_by_handle(handle, path, held) &&
        temporary_name_use(held) == TemporaryNameUse::remove_leftover) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                             sizeof(disposition)) != 0;
    }
    CloseHandle(handle);
    // The deletion takes effect at the close, and the name can stay while another process holds
    // the file open. The name is therefore looked at once more, after CloseHandle, before it is
    // called free.
    return deleted && !look_at_name(path).present;
}

StagedFile::~StagedFile() {
    discard_staged(*this);
}

bool stage_file(StagedFile& file, const fs::path& path) {
    // An earlier file of this object goes first: its handle shares reading only, so clear_leftover
    // could not open the same path for deletion.
    discard_staged(file);
    if (!clear_leftover(path))
        return false;
    // CREATE_NEW fails if something took the name after it was cleared, so nothing of another's is
    // written into. The DELETE access is needed later, by the rename in commit_staged and by the
    // deletion in discard_staged.
    file.handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file.handle != INVALID_HANDLE_VALUE;
}

bool write_staged(StagedFile& file, const std::uint8_t* bytes, std::size_t size) {
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    while (size > 0) {
        // 2.5 MiB goes out as 1048576, 1048576 and 524288 bytes; a size of zero writes nothing and
        // succeeds.
        const DWORD piece = static_cast<DWORD>(std::min(size, write_piece));
        DWORD done = 0;
        if (!WriteFile(file.handle, bytes, piece, &done, nullptr) || done != piece)
            return false;
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool copy_into_staged(StagedFile& file, const fs::path& source) {
    const HANDLE from = CreateFileW(source.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (from == INVALID_HANDLE_VALUE)
        return false;
    std::vector<std::uint8_t> buffer(write_piece);
    bool copied = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            copied = false;
            break;
        }
        // A successful read of zero bytes is the end of the source.
        if (got == 0)
            break;
        if (!write_staged(file, buffer.data(), got)) {
            copied = false;
            break;
        }
    }
    CloseHandle(from);
    return copied;
}

bool commit_staged(StagedFile& file, const fs::path& final_path) {
    if (file.handle == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring target = nt_path(final_path.native());
    // A target that nt_path cannot form, such as a relative one, ends the staging. The flush comes
    // before the rename, or a power loss could leave the final name on a file whose bytes had not
    // reached the disk.
    if (target.empty() || !FlushFileBuffers(file.handle)) {
        discard_staged(file);
        return false;
    }
    const std::size_t name_bytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(target.begin(), target.end(), rename->FileName);
    // Renames the file behind the handle, whatever the temporary name refers to by now.
    if (!SetFileInformationByHandle(file.handle, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
        discard_staged(file);
        return false;
    }
    const bool closed = CloseHandle(file.handle) != 0;
    // Cleared so that the destructor does not mark the committed file for deletion. A false result
    // from here means the close failed, with the rename already done.
    file.handle = INVALID_HANDLE_VALUE;
    return closed;
}

void discard_staged(StagedFile& file) {
    if (file.handle == INVALID_HANDLE_VALUE)
        return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    // The result is not needed: a file that stays is a leftover for clear_leftover at the next
    // staging.
    SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof(disposition));
    CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
}

// Writes under the final name directly: an earlier plain file there is deleted first, so a failure
// can leave no file or a partial one.
bool write_own_file(const fs::path& path, const std::string& bytes) {
    if (!clear_leftover(path))
        return false;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const bool written =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
        done == bytes.size();
    // The close stands first so that it also runs after a failed write.
    return CloseHandle(file) != 0 && written;
}

std::wstring nt_path(const std::wstring& given) {
    if (starts_with(given, L"\\??\\"))
        return given;
    std::wstring path = given;
    // After "\\?\" a slash is an ordinary character to the system, so such a path keeps its
    // slashes.
    if (!starts_with(path, L"\\\\?\\"))
        std::replace(path.begin(), path.end(), L'/', L'\\');
    // Must come before the share test, which would take the "?" of "\\?\C:\a" for a server name.
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\"))
        return L"\\??\\" + path.substr(4);
    if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/') &&
        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')))
        return L"\\??\\" + path;
    if (starts_with(path, L"\\\\") && path.size() > 2 && path[2] != L'\\')
        return L"\\??\\UNC\\" + path.substr(2);
    // "a\b", "C:a" and "\a" depend on the current folder or drive and have no such form; empty
    // text ends here too.
    return {};
}
