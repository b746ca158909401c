#include "folder_removal.h"

#include "../install/aside_copies.h"
#include "../install/file_identity.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened in the "\\?\" form: a name that ends in a dot or a space is kept as it is.
HANDLE open_entry(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(extended_path(path).c_str(), access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// `path` (a final path) without its last name: "\\?\C:\" for an entry at a drive's root;
// empty at a root.
std::wstring parent_of(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L'\\');
    if (separator == 6 && path.size() > 7 && path[5] == L':')
        return path.substr(0, 7);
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
        return folders[path] = file_ids(path);
    }

    // Opens `path` for deletion and checks that it is still the entry inspected as `expected`.
    bool hold(const std::wstring& path, DWORD access, const FileIdentity& expected,
              RemovalPlan::Item& item) {
        Handle handle(open_entry(path,
                                 DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | access,
                                 FILE_FLAG_OPEN_REPARSE_POINT));
        FileIdentity identity;
        DWORD attributes = 0;
        if (!handle.valid() || !describe_handle_ids(handle.value, identity, attributes) ||
            !same_file(identity, expected)) {
            block(path);
            return false;
        }
        item.path = path;
        item.handle = std::move(handle);
        return true;
    }

    // What the walk learns of one listed entry before it touches it: whether it is
    // passed over (the uninstaller itself, what is not the product's, what cannot be opened)
    // or decided by removal_action, from the facts gathered here.
    enum class Look { pass, keep, leave, decide };
    struct Looked {
        Look look = Look::pass;
        std::wstring path;
        std::wstring relative;
        FileIdentity identity;
        DWORD attributes = 0;
        EntryFacts facts;
        std::vector<std::wstring> alternatives; // the paths to it through twins on its way
    };

    // `alternatives`: the paths by which `dir` would be reached through a twin on its way
    // (twins_of); a file found by one of them too may be a link into the twin.
    Looked look_at(const ListedEntry& entry, const std::vector<std::wstring>& names,
                   const std::wstring& dir, const std::wstring& relative_dir,
                   const FileIdentity& dir_identity, bool top,
                   const std::vector<std::wstring>& alternatives) {
        Looked looked;
        if (top && same_name_ignoring_case(entry.name, uninstaller_file_name))
            return looked;
        // Names are joined to the walked folder's own "\\?\" path, never to a final path:
        // long names and names ending in a dot or a space are kept as they are.
        looked.path = dir + L"\\" + entry.name;
        looked.relative = relative_dir.empty() ? entry.name : relative_dir + L"\\" + entry.name;
        if (plan.product_paths != nullptr &&
            (!is_product_entry(looked.relative, entry.directory && !entry.link,
                               *plan.product_paths) ||
             (top && is_retired_uninstaller_name(entry.name) &&
              !is_product_setup_program(looked.path)))) {
            // Not the product's: not even looked at. A file at a retired copy's name is
            // one only when it is the product's program.
            looked.look = Look::keep;
            return looked;
        }
        DWORD tag = 0;
        {
            Handle look(
                open_entry(looked.path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
            if (!look.valid() || !describe_handle(look.value, looked.path, looked.identity,
                                                  looked.attributes, &tag)) {
                // Listed but not to be opened: a link that leads nowhere or to itself
                // where the system cannot open it as itself, or an entry not ours to
                // read. It stays, and the folder with it: said, never passed over.
                looked.look = Look::leave;
                return looked;
            }
        }
        const FileIdentity& identity = looked.identity;
        for (const std::wstring& alternative : alternatives)
            looked.alternatives.push_back(alternative + L"\\" + entry.name);
        for (const std::wstring& twin : twins_of(entry.name, names))
            looked.alternatives.push_back(dir + L"\\" + twin);
        TwinEvidence twins;
        for (const std::wstring& alternative : looked.alternatives) {
            const std::optional<FileIdentity> there = file_ids(alternative);
            if (there && same_file(*there, identity))
                twins.found_elsewhere = true;
        }
        twins.walked_lossy = lossy_path(looked.path) != looked.path;
        twins.final_is_lossy_walk = same_names_but_trailing_dots(identity.final_path, looked.path);

        EntryFacts& facts = looked.facts;
        facts.listed_as_link = entry.link;
        facts.opened_as_link =
            is_link_tag((looked.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, tag);
        facts.directory = (looked.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        facts.inside =
            is_own_entry(identity, dir_identity, folder_at(parent_of(identity.final_path)),
                         file_ids(identity.final_path, true), twins);
        facts.same_volume = static_cast<std::uint32_t>(identity.volume) ==
                            static_cast<std::uint32_t>(dir_identity.volume);
        facts.seen = seen.count(key_of(identity)) != 0;
        looked.look = Look::decide;
        return looked;
    }

    // Carries out what the entry's facts say: counted as kept or left alone, or held for
    // deletion (a folder after its contents, walked here).
    void act_on(const Looked& looked, const std::wstring& name, bool top) {
        const std::wstring& path = looked.path;
        switch (looked.look) {
        case Look::pass:
            return;
        case Look::keep:
            ++plan.kept;
            return;
        case Look::leave:
            ++plan.left_alone;
            return;
        case Look::decide:
            break;
        }
        RemovalPlan::Item item;
        switch (removal_action(looked.facts)) {
        case EntryAction::leave:
            ++plan.left_alone;
            break;
        case EntryAction::remove_link:
            if (hold(path, 0, looked.identity, item))
                plan.items.push_back(std::move(item));
            break;
        case EntryAction::remove: {
            if (!hold(path, 0, looked.identity, item))
                break;
            const std::size_t at = plan.items.size();
            plan.items.push_back(std::move(item));
            // Read-only is no reason to keep a file of the installation. Then write access,
            // refused while the file runs as a program or a loaded library, which would
            // otherwise only show when the deletion itself fails.
            if (!clear_read_only(plan.items[at].handle.value, looked.attributes, plan.items[at])) {
                block(path);
                break;
            }
            plan.items[at].probe = Handle(open_entry(path, FILE_WRITE_DATA, 0));
            if (!plan.items[at].probe.valid()) {
                block(path);
                break;
            }
            if (top && same_name_ignoring_case(name, launcher_file_name))
                plan.launcher = at;
            if (top && same_name_ignoring_case(name, owner_record_file_name))
                plan.record = at;
            break;
        }
        case EntryAction::descend:
            if (hold(path, FILE_LIST_DIRECTORY | SYNCHRONIZE, looked.identity, item)) {
                seen.insert(key_of(looked.identity));
                // A read-only folder's entries could not be deleted (under Wine it is a
                // folder without write permission).
                const bool writable = clear_read_only(item.handle.value, looked.attributes, item);
                item.if_empty = plan.product_paths != nullptr;
                if (writable)
                    folder(path, looked.relative, item.handle.value, looked.identity, false,
                           looked.alternatives);
                plan.items.push_back(std::move(item)); // after its contents
                if (!writable)
                    block(path);
            }
            break;
        }
    }

    void folder(const std::wstring& dir, const std::wstring& relative_dir, HANDLE handle,
                const FileIdentity& dir_identity, bool top,
                const std::vector<std::wstring>& alternatives) {
        const std::optional<std::vector<ListedEntry>> entries = list_open_folder(handle);
        if (!entries) {
            block(dir);
            return;
        }
        std::vector<std::wstring> names;
        for (const ListedEntry& entry : *entries)
            names.push_back(entry.name);
        for (const ListedEntry& entry : *entries) {
            if (plan.blocked)
                return;
            act_on(look_at(entry, names, dir, relative_dir, dir_identity, top, alternatives),
                   entry.name, top);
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

std::optional<std::vector<ListedEntry>> list_folder(const std::wstring& folder) {
    Handle handle(open_entry(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE, 0));
    if (!handle.valid())
        return std::nullopt;
    return list_open_folder(handle.value);
}

namespace {

void restore(RemovalPlan::Item& item) {
    if (item.restore_attributes == 0 || !item.handle.valid())
        return;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(item.handle.value, FileBasicInfo, &basic, sizeof(basic))) {
        basic.FileAttributes = item.restore_attributes;
        SetFileInformationByHandle(item.handle.value, FileBasicInfo, &basic, sizeof(basic));
    }
}

} // namespace

RemovalPlan::~RemovalPlan() {
    // Whatever is still held was not deleted: it gets back the attribute cleared for it (the
    // items' handles close after this).
    for (Item& item : items)
        restore(item);
}

namespace {

// The paths by which `root` would be reached with one name on its way replaced by a twin of
// it (twins_of) in the folder above: "...\Orvelund." for "...\Orvelund", "C:\Games.\Orvelund"
// for "C:\Games\Orvelund". A level that cannot be listed adds none.
std::vector<std::wstring> root_alternatives(const std::wstring& root) {
    std::vector<std::wstring> alternatives;
    std::wstring below; // the names under the level looked at, with their separators
    std::wstring at = root;
    for (;;) {
        const std::wstring parent = parent_of(at);
        if (parent.empty() || parent == at)
            break;
        const std::size_t cut = parent.back() == L'\\' ? parent.size() : parent.size() + 1;
        const std::wstring name = at.substr(cut);
        if (const std::optional<std::vector<ListedEntry>> listing = list_folder(parent)) {
            std::vector<std::wstring> names;
            for (const ListedEntry& entry : *listing)
                names.push_back(entry.name);
            const std::wstring join = parent.back() == L'\\' ? parent : parent + L"\\";
            for (const std::wstring& twin : twins_of(name, names))
                alternatives.push_back(join + twin + below);
        }
        below = L"\\" + name + below;
        at = parent;
    }
    return alternatives;
}

} // namespace

void plan_removal(const FileIdentity& root, RemovalPlan& plan) {
    Handle handle(
        open_entry(root.final_path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0));
    FileIdentity identity;
    DWORD attributes = 0;
    if (!handle.valid() || !describe_handle(handle.value, root.final_path, identity, attributes) ||
        !same_file(identity, root)) {
        plan.blocked = true;
        plan.blocked_path = root.final_path;
        return;
    }
    Walk walk{plan, {}, {}};
    walk.seen.insert(key_of(root));
    walk.folder(root.final_path, L"", handle.value, identity, true,
                root_alternatives(root.final_path));
}

std::size_t carry_out_removal(RemovalPlan& plan) {
    std::size_t failed = 0;
    const auto remove = [&](RemovalPlan::Item& item, bool allowed) {
        item.probe.reset();
        if (!allowed || !dispose(item.handle.value)) {
            if (item.if_empty)
                ++plan.kept; // it holds what is not the product's
            else
                ++failed;
            restore(item);
        }
        item.handle.reset(); // a folder's contents go before the folder itself
    };
    for (std::size_t i = 0; i < plan.items.size(); ++i)
        if (i != plan.launcher && i != plan.record)
            remove(plan.items[i], true);
    // The record, then the launcher: an uninstall stopped before them can be run again and
    // still knows the folder as its own.
    if (plan.record != SIZE_MAX)
        remove(plan.items[plan.record], failed == 0 && plan.left_alone == 0);
    // The launcher marks the folder as an installation: while anything else stays, it stays
    // too, so that the uninstaller can be run again.
    if (plan.launcher != SIZE_MAX) {
        const bool allowed = failed == 0 && plan.left_alone == 0;
        if (allowed && plan.before_launcher)
            plan.before_launcher();
        remove(plan.items[plan.launcher], allowed);
    }
    return failed;
}

Emptiness confirm_emptiness(const FileIdentity& root, const std::wstring& uninstaller_name) {
    // A name the next installation into this folder knows, should this run be stopped while
    // the copy is aside.
    const std::wstring aside = aside_uninstaller_path(root).wstring();
    if (aside.empty())
        return Emptiness::unknown;
    const std::wstring own = root.final_path + L"\\" + uninstaller_name;
    const bool moved = !uninstaller_name.empty() && MoveFileExW(own.c_str(), aside.c_str(), 0);
    if (!uninstaller_name.empty() && !moved)
        return Emptiness::unknown;
    Emptiness result = Emptiness::not_empty;
    const HANDLE folder = CreateFileW(root.final_path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (SetFileInformationByHandle(folder, FileDispositionInfo, &disposition,
                                       sizeof(disposition))) {
            disposition.DeleteFile = FALSE;
            if (SetFileInformationByHandle(folder, FileDispositionInfo, &disposition,
                                           sizeof(disposition)))
                result = Emptiness::empty;
        }
        CloseHandle(folder);
    }
    if (moved) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (MoveFileExW(aside.c_str(), own.c_str(), 0))
                return result;
            Sleep(20);
        }
        return Emptiness::not_empty; // the uninstaller is not back: nothing more is done
    }
    return result;
}
