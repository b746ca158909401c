// Which folder an installation goes into: always one that is the product's own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The folder with "Orvelund" appended unless its last component is exactly that. A path
// that ends in a separator, or is only a drive ("E:") or a root, has no last component; the
// appended part is joined with a backslash unless the text ends in one. The folder picker
// applies it to a picked folder, the installation to a folder it may not use as it is.
std::wstring with_product_folder(const std::wstring& picked);

// What a path holds, as far as installing into it goes.
enum class FolderContents {
    missing,      // nothing of that name: the installation creates it
    not_a_folder, // a file (or something else) of that name: creating the folder fails
    empty,
    installation, // "OrvelundLauncher.exe" or "UninstallOrvelund.exe" as a regular file at its top
    other,        // anything else: somebody else's files
};

FolderContents folder_contents(const std::filesystem::path& folder);

// The folder an installation into `folder` (a full path) uses: `folder` itself when it is
// missing, empty or already an installation; otherwise `with_product_folder(folder)` when
// that is missing, empty or an installation; otherwise empty (refused). `look` tells what a
// path holds. A path that is no folder is kept, so that creating it fails as it would.
std::wstring owned_install_folder(const std::wstring& folder,
                                  const std::function<FolderContents(const std::wstring&)>& look);
