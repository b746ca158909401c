#include "folder_removal.h"

#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle when it goes out of scope.
struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE release() { return std::exchange(value, INVALID_HANDLE_VALUE); }
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

HANDLE open_entry(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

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
    std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536 * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(buffer.size())))
        return {};
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

std::wstring final_path_of(HANDLE handle, const std::wstring& opened_by) {
    const std::wstring dos = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!dos.empty())
        return dos;
    const std::wstring guid = final_path_in_form(handle, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
    if (!guid.empty())
        return guid;
    return choose_final_path({}, {}, volume_prefix(opened_by), name_in_volume(handle));
}

// Identity and attributes of an open handle; false when the system cannot say. `tag` is the
// reparse tag when the handle is a reparse point.
bool describe(HANDLE handle, const std::wstring& opened_by, FileIdentity& identity,
              DWORD& attributes, DWORD* tag = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    IdentityFacts facts;
    facts.serial = info.dwVolumeSerialNumber;
    facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    FILE_ID_INFO id_info{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id_info, sizeof(id_info))) {
        facts.has_id_info = true;
        facts.id_info_volume = id_info.VolumeSerialNumber;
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
    return !identity.final_path.empty();
}

// The identity of what `path` names, links followed; nothing when it cannot be opened.
std::optional<FileIdentity> identity_at(const std::wstring& path) {
    Handle handle(open_entry(path, FILE_READ_ATTRIBUTES, 0));
    FileIdentity identity;
    DWORD attributes = 0;
    if (!handle.valid() || !describe(handle.value, path, identity, attributes))
        return std::nullopt;
    return identity;
}

// `path` without its last name; empty at a root.
std::wstring parent_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L'\\');
    if (separator == std::wstring::npos || separator < 7)
        return {};
    return path.substr(0, separator);
}

} // namespace

std::optional<std::vector<ListedEntry>> list_open_folder(HANDLE folder) {
    std::vector<ListedEntry> entries;
    // Read through the handle already held: another open of the folder could be refused
    // while it is held for deletion.
    alignas(8) unsigned char buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS info_class = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, info_class, buffer, sizeof(buffer))) {
        info_class = FileIdBothDirectoryInfo;
        std::size_t offset = 0;
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
            const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                ListedEntry entry;
                entry.name = name;
                entry.directory = (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // For a reparse point the listing gives its tag where the EA size would be.
                entry.link = is_link_tag((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                                         info->EaSize);
                entries.push_back(entry);
            }
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
    }
    if (GetLastError() != ERROR_NO_MORE_FILES)
        return std::nullopt;
    return entries;
}

namespace {

using IdKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

IdKey key_of(const FileIdentity& identity) {
    return {identity.volume, identity.file_id, identity.file_id_high};
}

// Clears the read-only attribute through `handle`; what it was is kept in `item` so that a
// plan that is not carried out puts it back.
bool clear_read_only(HANDLE handle, DWORD attributes, RemovalPlan::Item& item) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return true;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)))
        return false;
    basic.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof(basic)))
        return false;
    item.restore_attributes = attributes;
    return true;
}

// The identity of what `path` opens as itself (a link as the link).
std::optional<FileIdentity> reopened(const std::wstring& path) {
    Handle handle(open_entry(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
    FileIdentity identity;
    DWORD attributes = 0;
    if (!handle.valid() || !describe(handle.value, path, identity, attributes))
        return std::nullopt;
    return identity;
}

struct Walk {
    RemovalPlan& plan;
    std::set<IdKey> seen;
    std::map<std::wstring, std::optional<FileIdentity>> folders; // final path -> identity

    void block(const std::wstring& path) {
        plan.blocked = true;
        plan.blocked_path = path;
    }

    std::optional<FileIdentity> folder_at(const std::wstring& path) {
        const auto it = folders.find(path);
        if (it != folders.end())
            return it->second;
        return folders[path] = identity_at(path);
    }

    // Opens `path` for deletion and checks that it is still the entry inspected as `expected`.
    bool hold(const std::wstring& path, DWORD access, const FileIdentity& expected,
              RemovalPlan::Item& item) {
        Handle handle(open_entry(path,
                                 DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | access,
                                 FILE_FLAG_OPEN_REPARSE_POINT));
        FileIdentity identity;
        DWORD attributes = 0;
        if (!handle.valid() || !describe(handle.value, path, identity, attributes) ||
            !same_file(identity, expected)) {
            block(path);
            return false;
        }
        item.path = path;
        item.handle = handle.release();
        return true;
    }

    void folder(const std::wstring& dir, HANDLE handle, const FileIdentity& dir_identity,
                bool top) {
        const std::optional<std::vector<ListedEntry>> entries = list_open_folder(handle);
        if (!entries) {
            block(dir);
            return;
        }
        for (const ListedEntry& entry : *entries) {
            if (plan.blocked)
                return;
            if (top && same_name_ignoring_case(entry.name, uninstaller_file_name))
                continue;
            // Names are joined to the walked folder's own "\\?\" path, never to a final path:
            // long names and names ending in a dot or a space are kept as they are.
            const std::wstring path = dir + L"\\" + entry.name;
            FileIdentity identity;
            DWORD attributes = 0;
            DWORD tag = 0;
            {
                Handle look(open_entry(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
                if (!look.valid() || !describe(look.value, path, identity, attributes, &tag)) {
                    // Listed but not to be opened: a link that leads nowhere or to itself
                    // where the system cannot open it as itself, or an entry not ours to
                    // read. It stays, and the folder with it: said, never passed over.
                    ++plan.left_alone;
                    continue;
                }
            }
            EntryFacts facts;
            facts.listed_as_link = entry.link;
            facts.opened_as_link =
                is_link_tag((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, tag);
            facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            facts.inside =
                is_own_entry(identity, dir_identity, folder_at(parent_of(identity.final_path)),
                             reopened(identity.final_path));
            facts.same_volume = static_cast<std::uint32_t>(identity.volume) ==
                                static_cast<std::uint32_t>(dir_identity.volume);
            facts.seen = seen.count(key_of(identity)) != 0;

            RemovalPlan::Item item;
            switch (removal_action(facts)) {
            case EntryAction::leave:
                ++plan.left_alone;
                break;
            case EntryAction::remove_link:
                if (hold(path, 0, identity, item))
                    plan.items.push_back(item);
                break;
            case EntryAction::remove: {
                if (!hold(path, 0, identity, item))
                    break;
                const std::size_t at = plan.items.size();
                plan.items.push_back(item);
                // Read-only is no reason to keep a file of the installation. Then write access,
                // refused while the file runs as a program or a loaded library, which would
                // otherwise only show when the deletion itself fails.
                if (!clear_read_only(plan.items[at].handle, attributes, plan.items[at])) {
                    block(path);
                    break;
                }
                plan.items[at].probe = open_entry(path, FILE_WRITE_DATA, 0);
                if (plan.items[at].probe == INVALID_HANDLE_VALUE) {
                    block(path);
                    break;
                }
                if (top && same_name_ignoring_case(entry.name, launcher_file_name))
                    plan.launcher = at;
                break;
            }
            case EntryAction::descend:
                if (hold(path, FILE_LIST_DIRECTORY | SYNCHRONIZE, identity, item)) {
                    seen.insert(key_of(identity));
                    // A read-only folder's entries could not be deleted (under Wine it is a
                    // folder without write permission).
                    const bool writable = clear_read_only(item.handle, attributes, item);
                    if (writable)
                        folder(path, item.handle, identity, false);
                    plan.items.push_back(item); // after its contents
                    if (!writable)
                        block(path);
                }
                break;
            }
        }
    }
};

// Marks an open entry for deletion: POSIX semantics (its name goes at once, so that its folder
// can follow) and read-only ignored where the system has them.
bool dispose(HANDLE handle) {
    constexpr auto disposition_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    struct {
        ULONG Flags;
    } ex{0x1 /* DELETE */ | 0x2 /* POSIX_SEMANTICS */ | 0x10 /* IGNORE_READONLY_ATTRIBUTE */};
    if (SetFileInformationByHandle(handle, disposition_ex, &ex, sizeof(ex)))
        return true;
    if (!falls_back_to_plain_disposition(GetLastError()))
        return false;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof(disposition)) != 0;
}

} // namespace

std::optional<FileIdentity> file_identity(const fs::path& path) {
    Handle handle(open_entry(path.wstring(), FILE_READ_ATTRIBUTES, 0));
    if (!handle.valid())
        return std::nullopt;
    FileIdentity identity;
    DWORD attributes = 0;
    if (!describe(handle.value, path.wstring(), identity, attributes))
        return std::nullopt;
    return identity;
}

std::optional<std::vector<ListedEntry>> list_folder(const std::wstring& folder) {
    Handle handle(open_entry(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, 0));
    if (!handle.valid())
        return std::nullopt;
    return list_open_folder(handle.value);
}

std::vector<FileIdentity> guarded_identities(const std::vector<fs::path>& folders) {
    std::vector<FileIdentity> guarded;
    for (const fs::path& folder : folders) {
        const std::optional<FileIdentity> identity = file_identity(folder);
        if (!identity)
            continue;
        guarded.push_back(*identity);
        // Every folder above a protected one holds it, and is protected too.
        fs::path above = fs::path(plain_path(identity->final_path));
        while (above.has_relative_path()) {
            above = above.parent_path();
            if (const std::optional<FileIdentity> outer = file_identity(above))
                guarded.push_back(*outer);
        }
    }
    return guarded;
}

namespace {

void restore(RemovalPlan::Item& item) {
    if (item.restore_attributes == 0 || item.handle == INVALID_HANDLE_VALUE)
        return;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(item.handle, FileBasicInfo, &basic, sizeof(basic))) {
        basic.FileAttributes = item.restore_attributes;
        SetFileInformationByHandle(item.handle, FileBasicInfo, &basic, sizeof(basic));
    }
}

void close(RemovalPlan::Item& item) {
    if (item.probe != INVALID_HANDLE_VALUE)
        CloseHandle(item.probe);
    if (item.handle != INVALID_HANDLE_VALUE)
        CloseHandle(item.handle);
    item.probe = item.handle = INVALID_HANDLE_VALUE;
}

} // namespace

RemovalPlan::~RemovalPlan() {
    // Whatever is still held was not deleted: it gets back the attribute cleared for it.
    for (Item& item : items) {
        restore(item);
        close(item);
    }
}

void plan_removal(const FileIdentity& root, RemovalPlan& plan) {
    Handle handle(
        open_entry(root.final_path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0));
    FileIdentity identity;
    DWORD attributes = 0;
    if (!handle.valid() || !describe(handle.value, root.final_path, identity, attributes) ||
        !same_file(identity, root)) {
        plan.blocked = true;
        plan.blocked_path = root.final_path;
        return;
    }
    Walk walk{plan, {}, {}};
    walk.seen.insert(key_of(root));
    walk.folder(root.final_path, handle.value, identity, true);
}

std::size_t carry_out_removal(RemovalPlan& plan) {
    std::size_t failed = 0;
    const auto remove = [&](RemovalPlan::Item& item, bool allowed) {
        if (item.probe != INVALID_HANDLE_VALUE)
            CloseHandle(item.probe);
        item.probe = INVALID_HANDLE_VALUE;
        if (!allowed || !dispose(item.handle)) {
            ++failed;
            restore(item);
        }
        close(item); // a folder's contents go before the folder itself
    };
    for (std::size_t i = 0; i < plan.items.size(); ++i)
        if (i != plan.launcher)
            remove(plan.items[i], true);
    // The launcher marks the folder as an installation: while anything else stays, it stays
    // too, so that the uninstaller can be run again.
    if (plan.launcher != SIZE_MAX)
        remove(plan.items[plan.launcher], failed == 0 && plan.left_alone == 0);
    return failed;
}
