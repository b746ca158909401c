// The record by which the product owns the folder it created.
#pragma once

#include "file_identity.h"

#include <cstdint>
#include <string>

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
