// Files and folders by identity (volume and file id), never by path text: the one opener that
// says what a path is, the protected folders an installation may never be (and an uninstall
// may never remove), and the record by which the product owns the folder it created.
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

// True when the folder must never be an installation because of what it is, not of its
// name: its final path is a drive or share root, or it is the same folder as one of
// `guarded` (the protected folders and every folder above them).
bool is_protected_identity(const FileIdentity& folder, const std::vector<FileIdentity>& guarded);

// Identity and attributes of an open handle; false when the system cannot say. `opened_by`
// is the path it was opened by; `tag` gets the reparse tag when the handle is a reparse point.
bool describe_handle(HANDLE handle, const std::wstring& opened_by, FileIdentity& identity,
                     DWORD& attributes, DWORD* tag = nullptr);

// The identity of an existing file or folder, links followed (or, with `as_itself`, a link
// as the link); nothing when it cannot be opened. A final path ("\\?\" form) is opened as it
// is, names ending in a dot or a space included.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path,
                                          bool as_itself = false);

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

// The ownership record: the product's file at the top of a folder it created, naming that
// folder's identity and the system time it was written (`written`, 100-ns units since 1601).
// An identity alone does not tell a folder from one made again at its path: Wine numbers
// files by their inodes, which ext4 gives again at once, and FAT numbers them by place. So
// the record proves the folder its own only while it is the very file the installation
// wrote: its change time (`record_changed`, set by the file system at every write, rename,
// link or attribute change, and carried over by no copy or restore) within moments of the
// time it names. A folder renamed keeps it; a copy, a folder made again with the record
// copied back, a record carried into another folder, or one changed since (and any record
// of the older form, which names no time) does not match: that folder is then not known to
// be the product's own, and only the product's files in it are.
std::string owner_record_text(const FileIdentity& folder, std::uint64_t written);
bool owner_record_matches(const std::string& text, const FileIdentity& folder,
                          std::uint64_t record_changed);

// True when a file whose change time is `changed` (0: not known) is the one written at
// `written`: the file system's clock may lag the system time read just before by up to a
// tick of its own, and the write itself takes a moment.
bool changed_when_written(std::uint64_t written, std::uint64_t changed);

// Writes the record into `folder` (the folder it names). False when it cannot be written.
bool write_owner_record(const FileIdentity& folder);

// True when `folder` holds a record that names it and is still the file written then.
bool is_owned_folder(const FileIdentity& folder);
