// Reading a payload folder for the pack: what the installer can install from it, in pack
// order, or every item it refuses.
#pragma once

#include "../pack/entry_name.h"
#include "../pack/pack_format.h"
#include "pack_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Limits of what an installer can carry and install: one file, the reader's entry limit;
// the whole pack, 2 GiB, one resource of the executable.
constexpr std::uint64_t max_payload_file_size = pack_format::max_raw_size;
constexpr std::uint64_t max_pack_size = 0x80000000;

// One file to pack: its stored name and where its bytes are read from (a link to a file
// inside the payload is read as that file).
struct PayloadFile {
    std::string name;
    std::filesystem::path source;
    std::uint64_t size = 0;
};

// One item of the payload that cannot be packed: its stored name (empty for the folder
// itself) and the line that names it with the reason.
struct PayloadRefusal {
    std::string name;
    std::string text;
};

// The files of a payload folder in pack order ("OrvelundLauncher.exe" first, then by the
// bytes of their names), or false with every refusal the folder gives, one short text
// each naming the item and the reason, in the order of the items' names (a folder that is
// no folder, or cannot be read at all, gives one). `warnings` receives texts about what
// the pack leaves out or the setup window will miss.
bool scan_payload(const std::filesystem::path& folder, std::vector<PayloadFile>& files,
                  std::vector<std::string>& refusals, std::vector<std::string>& warnings);

// scan_payload, then every file's bytes.
bool collect_payload(const std::filesystem::path& folder, std::vector<PackSource>& sources,
                     std::vector<std::string>& refusals, std::vector<std::string>& warnings);
