// The uninstaller's own copy, set aside in the temporary folder for a moment during an
// uninstall, and what an interrupted uninstall left there.
#pragma once

#include "file_identity.h"

#include <filesystem>
#include <string>

// Where the uninstaller of the installation in `folder` moves its own copy for a moment
// while it asks the file system whether the folder is empty: a name in the temporary folder
// derived from the folder's identity, so that a later installation into that folder finds
// (and deletes) a copy an interrupted uninstall left there. Empty when there is no
// temporary folder.
std::filesystem::path aside_uninstaller_path(const FileIdentity& folder);

// True for the names aside_uninstaller_path gives ("OrvelundUninstall-<hex>-<hex>.exe",
// letter case ignored).
bool is_aside_uninstaller_name(const std::wstring& name);

// Deletes every copy an uninstall set aside in the temporary folder and could not take back
// (it was stopped then; its folder may be gone since, or made again with another identity):
// files at an aside name that are the product's program, never through a link. A copy that
// runs (another uninstall asking right now) cannot be deleted and stays.
void remove_stranded_aside_copies();
