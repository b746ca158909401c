#include "install_folder.h"

#include "file_identity.h"
#include "ownership_record.h"
#include "protected_folders.h"
#include "folder_rules.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool usable(const std::wstring& folder, FolderContents contents) {
    return contents == FolderContents::missing || contents == FolderContents::installation ||
           contents == FolderContents::owned || contents == FolderContents::not_a_folder ||
           (contents == FolderContents::empty && is_product_folder(folder));
}

// Appends the entries below `folder` (names relative to the top, '\' separated) to `tree`,
// descending into no link (nor into any folder unless `deep`). False when a folder cannot be
// read or `limit` entries are passed.
bool list_tree(const std::wstring& folder, const std::wstring& relative,
               std::vector<ListedEntry>& tree, std::size_t limit, bool deep) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        ListedEntry entry;
        entry.name = relative.empty() ? name : relative + L"\\" + name;
        entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                     (data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0));
        tree.push_back(entry);
        if (tree.size() > limit)
            ok = false;
        else if (deep && entry.directory && !entry.link)
            ok = list_tree(folder + L"\\" + name, entry.name, tree, limit, deep);
    } while (ok && FindNextFileW(find, &data));
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = false;
    FindClose(find);
    return ok;
}

// What a folder that cannot be looked at is: missing when the system says it is not there,
// otherwise somebody else's (cannot tell: not ours to use).
FolderContents unreadable_folder(const fs::path& folder) {
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return FolderContents::other;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderContents::missing
                                                                          : FolderContents::other;
}

// A file at a retired copy's name is the product's only when it is the product's program: a
// file of the user's so named makes the folder somebody else's (an owned folder is removed
// whole, that file with it).
bool retired_copies_are_the_products(const fs::path& folder, const std::vector<ListedEntry>& tree) {
    return std::all_of(tree.begin(), tree.end(), [&](const ListedEntry& e) {
        return !is_retired_uninstaller_name(e.name) || is_product_setup_program(folder / e.name);
    });
}

} // namespace

FolderContents folder_contents(const fs::path& folder,
                               const std::vector<std::wstring>& pack_paths) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return unreadable_folder(folder);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return FolderContents::not_a_folder;
    // The look takes several steps, and the deferred removal of an uninstall that ended a
    // moment before may remove the folder between them: a step that fails because the
    // folder has gone finds it missing, not somebody else's.
    const std::optional<FileIdentity> identity = file_identity(folder);
    if (!identity)
        return unreadable_folder(folder);
    if (is_protected_folder(*identity))
        return FolderContents::other;
    if (is_owned_folder(*identity))
        return FolderContents::owned;
    std::vector<ListedEntry> tree;
    if (is_product_setup_program(folder / uninstaller_file_name)) {
        // The product's uninstaller at the top decides: its top is all the rule needs, however
        // many saves and settings the game has written since.
        if (!list_tree(folder.wstring(), L"", tree, SIZE_MAX, false))
            return unreadable_folder(folder);
        return is_earlier_installation(tree, true, pack_paths) ? FolderContents::installation
                                                               : FolderContents::other;
    }
    // More entries than the pack has files and folders cannot all be the pack's.
    const std::size_t limit = 2 * pack_paths.size() + 8;
    if (!list_tree(folder.wstring(), L"", tree, limit, true))
        return tree.size() > limit ? FolderContents::other : unreadable_folder(folder);
    if (holds_only_product_own_names(tree) && retired_copies_are_the_products(folder, tree))
        return FolderContents::empty;
    return is_earlier_installation(tree, false, pack_paths) ? FolderContents::installation
                                                            : FolderContents::other;
}

bool takes_ownership(FolderContents contents) {
    return contents == FolderContents::missing || contents == FolderContents::empty ||
           contents == FolderContents::owned;
}

std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look) {
    if (usable(folder, look(folder)))
        return folder;
    const std::wstring own = with_product_folder(folder);
    if (own == folder)
        return {};
    if (usable(own, look(own)))
        return own;
    return {};
}
