// The checks an installation makes before it creates or changes anything: room on the disk
// for every file it writes, and no file it replaces in use.
#pragma once

#include "install_list.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Extra room asked for beyond the files' bytes: 1 MiB, for the folders and the file
// system's own records.
constexpr std::uint64_t install_space_margin = 1024 * 1024;

// The bytes the installation needs free at its fullest: for each file written (skipped ones
// are not) what it takes on the volume (its size rounded up to the volume's allocation unit
// `cluster`) less what the file it replaces takes (never below zero: a file that shrinks
// frees its room only when it is written, later than others may need it; and a staged file
// frees nothing, the file it replaces stays until the new one is whole beside it), one unit
// for each folder it creates (`new_folders`) and for each small file it creates besides the
// list (`new_small_files`: the ownership record), plus the margin. The sum stops at the
// largest 64-bit value instead of wrapping.
std::uint64_t install_bytes_needed(const std::vector<PlannedFile>& files, std::uint64_t cluster = 1,
                                   std::uint64_t new_folders = 0,
                                   std::uint64_t new_small_files = 0);

// The folders the installation creates for `files` under `folder`: the folder itself and
// every folder above a written file that does not exist now.
std::uint64_t folders_to_create(const std::vector<PlannedFile>& files,
                                const std::filesystem::path& folder);

// The allocation unit of the volume of `folder` (its nearest existing folder), by
// GetDiskFreeSpaceW on the volume's root. False when it cannot be asked.
bool volume_cluster_bytes(const std::filesystem::path& folder, std::uint64_t& cluster);

// Whole megabytes (1,000,000 bytes) as the space message shows them: needed rounded up,
// free rounded down.
std::uint64_t megabytes_rounded_up(std::uint64_t bytes);
std::uint64_t megabytes_rounded_down(std::uint64_t bytes);

// "Diske nepakanka vietos (reikia N MB, laisva M MB): " — the folder follows it.
std::string no_space_error(std::uint64_t needed, std::uint64_t free);

// The nearest folder of `folder`, itself included, that exists now: the one whose volume
// is asked for free space. Empty when none does.
std::filesystem::path nearest_existing_folder(const std::filesystem::path& folder);

// The bytes free to this user on the volume of `folder` (its nearest existing folder), by
// GetDiskFreeSpaceExW. False when it cannot be asked.
bool volume_free_bytes(const std::filesystem::path& folder, std::uint64_t& free);

// True for the errors of opening a file that another program keeps open or locked.
bool is_in_use_error(unsigned long error);

// The first planned file that exists and cannot be replaced now: each one that is written
// and exists (as the listing found it) is opened for writing with no sharing (nothing is
// changed) and closed again (and each folder of them opened once, for its final path). In use,
// access denied or any other refusal: a file the write loop could not replace is found here, before
// the first write, never half-way. One whose handle ends elsewhere than at its own name (a link the
// listing showed as a file) is found too: it is never written through. Null when every one can be
// replaced.
const PlannedFile* first_file_in_use(const std::vector<PlannedFile>& files);

// Makes every planned file that exists and is read-only writable (the installation's files
// are the product's own). The first that stays read-only, or null.
const PlannedFile* first_kept_read_only(const std::vector<PlannedFile>& files);

// The first file written whose name something other than a plain file has now, as the
// listing found it (a folder, a link of any kind): it is neither written through nor
// replaced. Null when there is none.
const PlannedFile* first_taken_by_other(const std::vector<PlannedFile>& files);

// One name the installation will create, tried before the first write.
struct CreationProbe {
    std::filesystem::path path;
    std::string shown; // UTF-8: the name of the file it is for
};

// Where creating is tried before the first write: for each folder that exists now
// (`is_folder`) and in which the installation creates a name (a new file, or the first folder
// it makes below that folder), the first such name, in the list's order. Files written under
// a temporary name (`staged`) and files that exist now are not among them; a folder that does
// not exist is made by the installation, and what it makes needs no trial.
std::vector<CreationProbe>
creation_probes(const std::vector<PlannedFile>& files, const std::filesystem::path& folder,
                const std::function<bool(const std::filesystem::path&)>& is_folder);

// Creates each probe's name as new, deleted again when closed (and by the system if the
// program ends first); nothing else is written. The first that cannot be created (a folder
// without the right to create in it), or null; a name that something has taken meanwhile
// proves nothing and is passed over.
const CreationProbe* first_uncreatable(const std::vector<CreationProbe>& probes);
