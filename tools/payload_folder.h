// Reading a payload folder for the pack: what the installer can install from it, in pack
// order, and a listing of the folder that changes whenever anything in it changes.
#pragma once

#include "pack_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Limits of what an installer can carry and install.
constexpr std::uint64_t max_payload_file_size = 0x10000000; // 256 MiB: the reader's entry limit
constexpr std::uint64_t max_pack_size = 0x80000000;         // 2 GiB: one resource of the exe
constexpr std::size_t max_stored_name_size = 0xFFFF;        // the name length field

// One file to pack: its stored name and where its bytes are read from (a link to a file
// inside the payload is read as that file).
struct PayloadFile {
    std::string name;
    std::filesystem::path source;
    std::uint64_t size = 0;
};

// The files of a payload folder in pack order ("OrvelundLauncher.exe" first, then by the
// bytes of their names), or false with one short error text naming the item and the
// reason. `warnings` receives texts about what the pack leaves out or the setup window
// will miss.
bool scan_payload(const std::filesystem::path& folder, std::vector<PayloadFile>& files,
                  std::string& error, std::vector<std::string>& warnings);

// The reason Windows or the installer could not store this entry name, or empty when it can.
std::string entry_name_problem(const std::string& name);

// The upper-case form Windows compares names by (ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic), as UTF-8; names that fold to the same text are one file on Windows.
std::string fold_name_case(const std::string& name);

// A name short enough for a message: long ones keep their start and end around "…".
std::string short_name(const std::string& name);

// The text with every byte that is not part of well-formed UTF-8 shown as \xNN.
std::string printable_text(const std::string& text);

// scan_payload, then every file's bytes.
bool collect_payload(const std::filesystem::path& folder, std::vector<PackSource>& sources,
                     std::string& error, std::vector<std::string>& warnings);

// One line per item under the folder (kind, size, modification and change times, file id,
// name, link target), sorted; any added, removed, renamed or rewritten item changes it,
// also a rewrite that keeps the old size and restores the old modification time.
std::string payload_listing(const std::filesystem::path& folder);
