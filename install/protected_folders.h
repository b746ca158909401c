// The folders an installation may never be, and an uninstall may never remove: roots, the
// user's profile and the shell's known folders, and every folder above one of them.
#pragma once

#include "file_identity.h"

#include <filesystem>
#include <vector>

// True when the folder must never be an installation because of what it is, not of its
// name: its final path is a drive or share root, or it is the same folder as one of
// `guarded` (the protected folders and every folder above them).
bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded);

// The user's profile and the shell's known folders (desktop, documents, downloads, program
// files, Windows, application data, programs...), as the shell resolves them now; folders
// it cannot resolve are left out.
std::vector<std::filesystem::path> protected_known_folders();

// The identities of `folders` and of every folder above each of them: no installation is
// ever one of these, whatever name it reaches them by.
std::vector<FileIdentity> guarded_identities(const std::vector<std::filesystem::path>& folders);

// True when `folder` is a root, a protected known folder or a folder above one (as the
// system says now).
bool is_protected_folder(const FileIdentity& folder);
