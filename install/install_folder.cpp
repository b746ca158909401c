#include "install_folder.h"

#include "file_identity.h"
#include "ownership_record.h"
#include "protected_folders.h"
#include "folder_rules.h"
#include "install_list.h"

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

// The listing as the folder rules read it.
std::vector<ListedEntry> listed_entries(const std::vector<FoundFile>& found, bool top_only) {
    std::vector<ListedEntry> tree;
    tree.reserve(found.size());
    for (const FoundFile& f : found) {
        if (top_only && f.name.find(L'\\') != std::wstring::npos)
            continue;
        ListedEntry entry;
        entry.name = f.name;
        entry.directory = (f.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = is_link(f.attributes, f.reparse_tag);
        tree.push_back(std::move(entry));
    }
    return tree;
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

FolderLook look_at_folder(const fs::path& folder, const std::vector<std::wstring>& pack_paths) {
    FolderLook look;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        look.contents = unreadable_folder(folder);
        return look;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        look.contents = FolderContents::not_a_folder;
        return look;
    }
    // The look takes several steps, and the deferred removal of an uninstall that ended a
    // moment before may remove the folder between them: a step that fails because the
    // folder has gone finds it missing, not somebody else's.
    const std::optional<FileIdentity> identity = file_identity(folder);
    if (!identity) {
        look.contents = unreadable_folder(folder);
        return look;
    }
    if (is_protected_folder(*identity)) {
        look.contents = FolderContents::other;
        return look;
    }
    if (is_owned_folder(*identity)) {
        look.contents = FolderContents::owned;
        return look;
    }
    std::vector<FoundFile> found;
    const bool uninstaller_is_product = is_product_setup_program(folder / uninstaller_file_name);
    if (uninstaller_is_product) {
        // The product's uninstaller at the top decides: its top is all the rule needs, however
        // many saves and settings the game has written since. The folders the installation
        // writes into are listed with it, for the installation to read.
        if (!list_install_folder(folder, pack_paths, FolderListing::written_folders, SIZE_MAX,
                                 found)) {
            look.contents = unreadable_folder(folder);
            return look;
        }
    } else {
        // More entries than the pack has files and folders cannot all be the pack's: the
        // listing stops there, however large somebody else's folder is.
        const std::size_t limit = 2 * pack_paths.size() + 8;
        if (!list_install_folder(folder, pack_paths, FolderListing::every_folder, limit, found)) {
            look.contents =
                found.size() > limit ? FolderContents::other : unreadable_folder(folder);
            return look;
        }
    }
    // Judged by the top when the uninstaller is the product's, else by every level. Nothing
    // but the product's own files (the uninstaller among them when it is the product's: an
    // uninstall stopped once it had removed the rest; then no folder is at the top, so
    // nothing is below) is as good as empty.
    const std::vector<ListedEntry> tree = listed_entries(found, uninstaller_is_product);
    if (holds_only_product_own_names(tree, uninstaller_is_product) &&
        retired_copies_are_the_products(folder, tree))
        look.contents = FolderContents::empty;
    else
        look.contents = is_earlier_installation(tree, uninstaller_is_product, pack_paths)
                            ? FolderContents::installation
                            : FolderContents::other;
    look.listing = std::move(found);
    return look;
}

FolderContents folder_contents(const fs::path& folder,
                               const std::vector<std::wstring>& pack_paths) {
    return look_at_folder(folder, pack_paths).contents;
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
