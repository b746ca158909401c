// Which folder an installation goes into: always one that is the product's own.
#pragma once

#include "install_list.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a path holds, as far as installing into it goes.
enum class FolderContents {
    missing,      // nothing of that name: the installation creates it
    not_a_folder, // a file (or something else) of that name: creating the folder fails
    empty,
    installation, // an earlier installation, as is_earlier_installation (folder_rules.h) says
    owned,        // an earlier installation in a folder the product created (its record names it)
    other,        // anything else: somebody else's files
};

// Reads the folder (every level, links not followed) and the version block of its
// "UninstallOrvelund.exe" (is_product_setup_program), and judges them by
// is_earlier_installation (both folder_rules.h). A root, a protected
// known folder or a folder above one is never an installation (other); a folder whose
// ownership record names it is `owned`; one holding nothing but the product's own traces
// (holds_only_product_own_names; the product's own uninstaller among them too) is as good as
// empty. `pack_paths` are the
// relative paths ('\' separated) of the files the installation writes.
FolderContents folder_contents(const std::filesystem::path& folder,
                               const std::vector<std::wstring>& pack_paths);

// What folder_contents finds, with the listing it read to find it: the top and every folder
// the installation writes into (every folder, when the folder was read through), as the
// installation reads it (list_install_folder, install_list.h). No listing when the look read
// none (missing, no folder, protected, owned) or stopped early (somebody else's, unreadable):
// an installation into that folder lists it itself.
struct FolderLook {
    FolderContents contents = FolderContents::other;
    std::optional<std::vector<FoundFile>> listing;
};
FolderLook look_at_folder(const std::filesystem::path& folder,
                          const std::vector<std::wstring>& pack_paths);

// True when an installation into a folder that held `contents` makes the folder the
// product's own (writes the ownership record): a folder it creates, an empty one it takes,
// or one it already owns. An earlier installation in a folder it did not create is adopted:
// only what the product writes there is its own.
bool takes_ownership(FolderContents contents);

// The folder an installation into `folder` (a full path) uses: `folder` itself when it is
// missing, an installation (owned or not), or empty and named "Orvelund" (is_product_folder,
// folder_rules.h);
// otherwise `with_product_folder(folder)` when that passes the same test; otherwise empty
// (refused). `look` tells what a path holds. A path that is no folder is kept, so that creating it
// fails as it would.
std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look);
