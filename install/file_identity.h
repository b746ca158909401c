// Files and folders by identity (volume and file id), never by path text: the one opener that
// says what a path is, final paths and their parts, and the rule by which Wine's final paths
// drop the trailing dots and spaces of names ("twins": names that differ only by those).
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A file or folder as the file system identifies it, whatever name it was reached by: its
// final path (links resolved, "\\?\" form) and its volume serial number and file id. Where
// the system gives FILE_ID_INFO (`wide`), the volume serial has 64 bits and the id 128
// (ReFS needs both); otherwise the 32-bit serial and the 64-bit index stand in them.
struct FileIdentity {
    std::wstring final_path;
    std::uint64_t volume = 0;
    std::uint64_t file_id = 0;      // the id's low 64 bits (the whole index without `wide`)
    std::uint64_t file_id_high = 0; // its high 64 bits
    bool wide = false;
};

// The facts a handle gives about its identity: FILE_ID_INFO when the system has it, and the
// older BY_HANDLE_FILE_INFORMATION.
struct IdentityFacts {
    bool has_id_info = false;
    std::uint64_t id_info_volume = 0;
    std::uint64_t id_info_low = 0, id_info_high = 0;
    std::uint32_t serial = 0;
    std::uint64_t index = 0;
};
FileIdentity identity_from(const IdentityFacts& facts, const std::wstring& final_path);

// True when both name the same file by volume and file id. Nothing is the same file by its
// name: two names the text compares equal ("Orvelund", "ORVELUND", "Orvelund.") can be
// different folders. Without ids (zero) nothing is the same. An identity from FILE_ID_INFO
// compares with one from the older call by the parts both have.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// The final path of a handle: the DOS-name form when the system can form it, else the
// volume-GUID form (volumes the mount manager gives no letter: RAM disks, image mounts,
// some user-mode file systems), else the handle's path within its volume (`name_in_volume`)
// after the volume it was opened on (`prefix`, from volume_prefix; Wine forms neither form
// for a path longer than 260 characters). Empty when none can be formed.
std::wstring choose_final_path(const std::wstring& dos_form, const std::wstring& guid_form,
                               const std::wstring& prefix, const std::wstring& name_in_volume);

// The volume part of a full path, as it follows "\\?\": "C:", "UNC\srv\share",
// "Volume{guid}"; empty when the path names none.
std::wstring volume_prefix(const std::wstring& path);

// `path` without a "\\?\" or "\\?\UNC\" prefix: the form a user and the command interpreter read.
std::wstring plain_path(const std::wstring& path);

// The "\\?\" form of a full path ("C:\a" -> "\\?\C:\a", "\\srv\s\a" -> "\\?\UNC\srv\s\a",
// '/' read as '\'), in which the system keeps every name as it is: a trailing dot or space
// is not dropped, nothing is resolved. A path already in that form, or not full, is kept.
std::wstring extended_path(const std::wstring& path);

// A final path as the system forms it ("\\?\C:\a\b", "\\?\UNC\server\share\a",
// "\\?\Volume{guid}\a"), split into its root and the names below it. Not `valid` for any
// other text.
struct FinalPath {
    bool valid = false;
    std::wstring root;               // "C:", "server\share" or "Volume{guid}"
    std::vector<std::wstring> parts; // the names below the root
};
FinalPath split_final_path(const std::wstring& path);

// True when both name the same place, letter case ignored.
bool same_names(const FinalPath& a, const FinalPath& b);

// Identity and attributes of an open handle; false when the system cannot say. `opened_by`
// is the path it was opened by; `tag` gets the reparse tag when the handle is a reparse point.
bool describe_handle(HANDLE handle, const std::wstring& opened_by, FileIdentity& identity,
                     DWORD& attributes, DWORD* tag = nullptr);

// describe_handle without the final path (left empty): the volume and file id and the
// attributes, for a check that compares ids only (a walk checks each entry more than once).
// Where the system gives a wide id, the older call is not made: under Wine it asks the mount
// manager, another process, for the volume's serial number again.
bool describe_handle_ids(HANDLE handle, FileIdentity& identity, DWORD& attributes,
                         DWORD* tag = nullptr);

// The identity of an existing file or folder, links followed (or, with `as_itself`, a link
// as the link); nothing when it cannot be opened. A final path ("\\?\" form) is opened as it
// is, names ending in a dot or a space included.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path,
                                          bool as_itself = false);

// file_identity without the final path (empty), for a check of ids only (same_file).
std::optional<FileIdentity> file_ids(const std::filesystem::path& path, bool as_itself = false);

// `name` without its trailing dots and spaces, as Wine's final paths show it.
std::wstring without_trailing_dots(const std::wstring& name);

// `path` with every name below its root without_trailing_dots.
std::wstring lossy_path(const std::wstring& path);

// True when two final paths name the same names but for trailing dots and spaces (Wine drops
// them from some names of a final path and not from others), letter case ignored.
bool same_names_but_trailing_dots(const std::wstring& a, const std::wstring& b);

// The names in `listing` other than `name` itself that differ from it only by trailing dots
// or spaces (letter case ignored): "Orvelund." and "Orvelund " beside "Orvelund".
std::vector<std::wstring> twins_of(const std::wstring& name,
                                   const std::vector<std::wstring>& listing);
