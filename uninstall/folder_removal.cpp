#include "folder_removal.h"

#include <set>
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

std::wstring final_path_of(HANDLE handle) {
    std::wstring buffer(512, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length + 1);
    }
}

// Identity and attributes of an open handle; false when the system cannot say.
bool describe(HANDLE handle, FileIdentity& identity, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    identity.final_path = final_path_of(handle);
    identity.volume = info.dwVolumeSerialNumber;
    identity.file_index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    attributes = info.dwFileAttributes;
    return !identity.final_path.empty();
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
                entry.link = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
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

bool is_missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

struct Walk {
    const FileIdentity& root;
    RemovalPlan& plan;
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;

    void block(const std::wstring& path) {
        plan.blocked = true;
        plan.blocked_path = path;
    }

    // Opens `path` for deletion and checks that it is still the entry inspected as `expected`.
    bool hold(const std::wstring& path, DWORD access, const FileIdentity& expected,
              RemovalPlan::Item& item) {
        Handle handle(
            open_entry(path, DELETE | FILE_READ_ATTRIBUTES | access, FILE_FLAG_OPEN_REPARSE_POINT));
        FileIdentity identity;
        DWORD attributes = 0;
        if (!handle.valid() || !describe(handle.value, identity, attributes) ||
            identity.volume != expected.volume || identity.file_index != expected.file_index) {
            block(path);
            return false;
        }
        item.path = identity.final_path;
        item.handle = handle.release();
        return true;
    }

    void folder(const std::wstring& dir, HANDLE handle, bool top) {
        const std::optional<std::vector<ListedEntry>> entries = list_open_folder(handle);
        if (!entries) {
            block(dir);
            return;
        }
        for (const ListedEntry& entry : *entries) {
            if (plan.blocked)
                return;
            if (top && CompareStringOrdinal(entry.name.c_str(), -1, uninstaller_file_name, -1,
                                            TRUE) == CSTR_EQUAL)
                continue;
            const std::wstring path = dir + L"\\" + entry.name;
            FileIdentity identity;
            DWORD attributes = 0;
            {
                Handle look(open_entry(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
                if (!look.valid()) {
                    if (!is_missing(GetLastError())) // gone meanwhile: nothing to do
                        block(path);
                    continue;
                }
                if (!describe(look.value, identity, attributes)) {
                    block(path);
                    continue;
                }
            }
            EntryFacts facts;
            facts.listed_as_link = entry.link;
            facts.opened_as_link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            facts.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            facts.inside = is_inside_folder(identity.final_path, root.final_path);
            facts.same_volume = identity.volume == root.volume;
            facts.seen = seen.count({identity.volume, identity.file_index}) != 0;

            RemovalPlan::Item item;
            switch (removal_action(facts)) {
            case EntryAction::leave:
                ++plan.left_alone;
                break;
            case EntryAction::remove_link:
                if (hold(path, 0, identity, item))
                    plan.items.push_back(item);
                break;
            case EntryAction::remove:
                // Write access is refused while the file runs as a program or a loaded library,
                // which would otherwise only show when the deletion itself fails.
                if (hold(path, FILE_WRITE_DATA, identity, item)) {
                    if (top && CompareStringOrdinal(entry.name.c_str(), -1, launcher_file_name, -1,
                                                    TRUE) == CSTR_EQUAL)
                        plan.launcher = plan.items.size();
                    plan.items.push_back(item);
                }
                break;
            case EntryAction::descend:
                if (hold(path, FILE_LIST_DIRECTORY | SYNCHRONIZE, identity, item)) {
                    seen.insert({identity.volume, identity.file_index});
                    folder(item.path, item.handle, false);
                    plan.items.push_back(item);
                }
                break;
            }
        }
    }
};

bool dispose(HANDLE handle) {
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
    if (!describe(handle.value, identity, attributes))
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

RemovalPlan::~RemovalPlan() {
    for (Item& item : items)
        if (item.handle != INVALID_HANDLE_VALUE)
            CloseHandle(item.handle);
}

void plan_removal(const FileIdentity& root, RemovalPlan& plan) {
    Handle handle(
        open_entry(root.final_path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0));
    FileIdentity identity;
    DWORD attributes = 0;
    if (!handle.valid() || !describe(handle.value, identity, attributes) ||
        !same_file(identity, root)) {
        plan.blocked = true;
        plan.blocked_path = root.final_path;
        return;
    }
    Walk walk{root, plan, {}};
    walk.seen.insert({root.volume, root.file_index});
    walk.folder(root.final_path, handle.value, true);
}

std::size_t carry_out_removal(RemovalPlan& plan) {
    std::size_t failed = 0;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        if (i == plan.launcher)
            continue;
        RemovalPlan::Item& item = plan.items[i];
        if (!dispose(item.handle))
            ++failed;
        CloseHandle(item.handle); // a folder's contents go before the folder itself
        item.handle = INVALID_HANDLE_VALUE;
    }
    if (plan.launcher != SIZE_MAX) {
        // The launcher marks the folder as an installation: while anything else stays, it
        // stays too, so that the uninstaller can be run again.
        RemovalPlan::Item& item = plan.items[plan.launcher];
        if (failed != 0 || plan.left_alone != 0 || !dispose(item.handle))
            ++failed;
        CloseHandle(item.handle);
        item.handle = INVALID_HANDLE_VALUE;
    }
    return failed;
}
