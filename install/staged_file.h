// Files written under a temporary name beside their place and then given their own name (the
// uninstaller copy, the shortcuts), and the product's small files written in place (the
// ownership record). What is at such a name is looked at as itself, never through a link;
// whatever is there decides what may be done (temporary_name_use), and the writes open the
// name in ways that cannot follow a link, so that the look and the write cannot race.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What has a name now, as the name itself shows it (a link is not followed).
struct NameFacts {
    bool present = false; // something has the name (a file, a folder, a link, dangling or not)
    bool known = true;    // false: something is there, but what it is cannot be told
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;
    // Opened as itself, the name still leads elsewhere than to itself in its own folder: a
    // link the system follows without showing it as one (Wine shows a symbolic link to a
    // file as a plain file and opens its target).
    bool leads_elsewhere = false;
};

enum class TemporaryNameUse {
    create,          // nothing is there: the file is created as new
    remove_leftover, // a plain file: what a stopped run of the product left, removed first
    refuse,          // a link, a folder, any reparse point, or what cannot be told: somebody
                     // else's; neither written through nor deleted
};

// What may be done at one of the product's temporary names, from what is there.
TemporaryNameUse temporary_name_use(const NameFacts& facts);

// One temporary name the installation will write, with what it shows the user when the
// name cannot be used.
struct TemporaryName {
    std::filesystem::path path;
    std::string shown; // UTF-8
    NameFacts facts;
};

// The first of `names` whose use is refused, or null when every one can be used.
const TemporaryName* first_refused_name(const std::vector<TemporaryName>& names);

// The final path of `folder` (links followed), in the drive-letter form, or the volume-GUID
// form on a volume without a letter; empty when it cannot be opened.
std::wstring folder_final_path(const std::filesystem::path& folder);

// Whether the open `handle` is the file `name` in the folder whose final path is
// `folder_final`, and not what a link of that name led to.
bool is_named_in(HANDLE handle, const std::wstring& folder_final, const std::wstring& name);

// Looks at `path` as itself: nothing, or what the listing of its folder shows (attributes,
// reparse tag) and whether the name, opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), is
// the file at that name (leads_elsewhere). Something there that cannot be opened to be looked
// at is not `known`.
NameFacts look_at_name(const std::filesystem::path& path);

// Makes the name free when what is there is a leftover of the product's (a plain file): it
// is looked at and deleted through one handle opened as itself, so that nothing put there
// meanwhile is deleted in its place. True when nothing has the name afterwards.
bool clear_leftover(const std::filesystem::path& path);

// A file being written at a name created as new (CREATE_NEW: never through a link or over
// anything there), held open until it takes its final name (commit) or is deleted (discard).
// Deleted when it goes out of scope without a commit.
struct StagedFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
};

// Creates `path` as new, for writing; a leftover of the product's there is removed first
// (clear_leftover). False when the name is taken by anything else or cannot be created.
bool stage_file(StagedFile& file, const std::filesystem::path& path);

// Writes `size` bytes at the staged file's end, in pieces of 1 MiB. False when not all of
// them could be written (a full disk).
bool write_staged(StagedFile& file, const std::uint8_t* bytes, std::size_t size);

// Appends the whole of `source` (opened for reading, shared) to the staged file; false when
// it cannot be read or not all of it is written.
bool copy_into_staged(StagedFile& file, const std::filesystem::path& source);

// Puts the staged file's bytes on the disk and gives the file the name `final_path` (in the
// same folder), replacing the file there, through its own handle; closes it. On failure the
// staged file is deleted instead: nothing is left under its temporary name.
bool commit_staged(StagedFile& file, const std::filesystem::path& final_path);

// Deletes the staged file through its own handle and closes it.
void discard_staged(StagedFile& file);

// Writes `bytes` as the whole of the product's own file `path` in place: a plain file there
// is removed first (clear_leftover), the file is created as new. False when a link, a folder
// or anything else has the name, or the file cannot be written whole.
bool write_own_file(const std::filesystem::path& path, const std::string& bytes);

// The NT form of a full path ("C:\a" -> "\??\C:\a", "\\s\h\a" -> "\??\UNC\s\h\a") that a
// rename through a handle takes; empty for a path that is not full.
std::wstring nt_path(const std::wstring& path);
