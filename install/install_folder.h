// Which folder an installation goes into: always one that is the product's own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What a path holds, as far as installing into it goes.
enum class FolderContents {
    missing,      // nothing of that name: the installation creates it
    not_a_folder, // a file (or something else) of that name: creating the folder fails
    empty,
    installation, // an earlier installation, as is_earlier_installation (folder_rules.h) says
    other,        // anything else: somebody else's files
};

// Reads the folder (every level, links not followed) and the version block of its
// "UninstallOrvelund.exe" (is_product_setup_program), and judges them by
// is_earlier_installation (both folder_rules.h). `pack_paths` are the
// relative paths ('\' separated) of the files the installation writes.
FolderContents folder_contents(const std::filesystem::path& folder,
                               const std::vector<std::wstring>& pack_paths);

// The folder an installation into `folder` (a full path) uses: `folder` itself when it is
// missing, an installation, or empty and named "Orvelund" (is_product_folder, folder_rules.h);
// otherwise `with_product_folder(folder)` when that passes the same test; otherwise empty
// (refused). `look` tells what a path holds. A path that is no folder is kept, so that creating it
// fails as it would.
std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look);
