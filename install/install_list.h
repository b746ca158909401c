// What one installation writes: one list, built once from the pack's entries, that the
// folder check, the checks before the first write and the write loop all read.
#pragma once

#include "../pack/pack_reader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One file an installation writes (or passes over), and what has that name in the folder
// now.
struct PlannedFile {
    std::string name;                 // the entry name, or "UninstallOrvelund.exe"
    std::wstring relative;            // the path under the folder, '\' separated
    std::filesystem::path path;       // the full path, once the folder is decided
    const PackEntry* entry = nullptr; // null for the uninstaller copy
    // Nothing is written: an entry whose name the installer skips (is_skipped_entry_name),
    // an entry at one of the product's own names or below one (product_own_entry), or the
    // uninstaller copy when the running program is that very file.
    bool skipped = false;
    // Written whole under a temporary name beside the file it replaces and then given its
    // name (the uninstaller copy): the file replaced keeps its room until the new one is
    // complete.
    bool staged = false;
    std::uint64_t new_size = 0;
    // From the one listing of the folder (mark_found): `listed` when anything has this
    // name now (a file, a folder, a link), with its attributes (FILE_ATTRIBUTE_*, read-only
    // among them) and reparse tag; `exists` when it is a regular file that is replaced, of
    // `existing_size` bytes. A link is never counted as an existing file.
    bool listed = false;
    bool exists = false;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;
    std::uint64_t existing_size = 0;
};

// One entry the listing of a folder found: `name` relative to the listed folder, '\'
// separated.
struct FoundFile {
    std::wstring name;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;
    std::uint64_t size = 0;
};

// Every entry in pack order (skipped ones marked), then the uninstaller copy. Names are
// converted to wide relative paths here, once.
std::vector<PlannedFile> install_list(const std::vector<PackEntry>& entries);

// The relative paths of the entries that are written: what the folder check compares an
// existing folder with.
std::vector<std::wstring> written_entry_paths(const std::vector<PlannedFile>& files);

// True for a listed entry that is a link of some kind (symbolic link, junction, mount
// point): a name surrogate, or a reparse point that tells no tag.
bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag);

// Copies what `found` says onto the files of the same relative path, the letter case
// ignored as Windows ignores it. Files not found keep `listed` and `exists` false; skipped
// files are left alone.
void mark_found(std::vector<PlannedFile>& files, const std::vector<FoundFile>& found);

// How far a listing of the folder goes below its top: into every folder the installation
// writes into, or (for the folder check, which judges all the folder holds) into every
// folder. Links are never entered.
enum class FolderListing { written_folders, every_folder };

// The one listing of `folder`, appended to `found`: its top and the folders below it that
// `reach` enters (`written_paths`: the relative paths written, '\' separated), by
// FindFirstFileExW with basic information and large fetches. No file is opened. False when
// the top cannot be read (or, listing every folder, any folder), or more than `limit`
// entries are met: the listing stops there, and
// `found` holds what was read. A folder that does not exist lists nothing.
bool list_install_folder(const std::filesystem::path& folder,
                         const std::vector<std::wstring>& written_paths, FolderListing reach,
                         std::size_t limit, std::vector<FoundFile>& found);

// The one listing of `folder` for `files`: its top and every folder below it that the list
// writes into.
std::vector<FoundFile> list_found_files(const std::filesystem::path& folder,
                                        const std::vector<PlannedFile>& files);

// Places the list in `folder`: full paths, what exists there now, and the uninstaller copy
// of `exe` (the running executable): its size, and skipped when `exe` is that very file
// (looked at only when the listing shows one there). What exists is read from `listing`
// when the folder check has already listed the folder (look_at_folder, install_folder.h),
// otherwise from one listing taken here.
void place_in_folder(std::vector<PlannedFile>& files, const std::filesystem::path& folder,
                     const std::filesystem::path& exe,
                     const std::vector<FoundFile>* listing = nullptr);
