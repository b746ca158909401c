// Reading and finishing the Windows executables the build makes: the data resources an
// installer carries, its integrity record, and the header's checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when the bytes start like a Windows executable ("MZ").
bool looks_like_pe(const std::vector<std::uint8_t>& file);

// True when a file that starts like a Windows executable is shorter than its headers say:
// `expected` is then the size its section table (and its signature, when it has one) needs,
// or 0 when the file ends within the headers themselves.
bool pe_cut_short(const std::vector<std::uint8_t>& file, std::uint64_t& expected);

// Finds data resource `id` (type RT_RCDATA, first language) in a PE file held in memory:
// its place and size in the file. False with a short reason when the file is no PE file
// or has no such resource; `found_none` is then true only when the resource is absent.
bool find_rcdata(const std::vector<std::uint8_t>& file, std::uint32_t id, std::size_t& offset,
                 std::size_t& size, std::string& error, bool& found_none);

// The header's TimeDateStamp, or false when the file is no PE file.
bool pe_time_stamp(const std::vector<std::uint8_t>& file, std::uint32_t& stamp);

// Writes the header's TimeDateStamp; false when the file is no PE file.
bool set_pe_time_stamp(std::vector<std::uint8_t>& file, std::uint32_t stamp);

// Computes the PE checksum (the header's CheckSum field) and writes it into the file's
// bytes; false when the file is no PE file.
bool set_pe_checksum(std::vector<std::uint8_t>& file);

// The integrity record beside the pack (data resource pack_format::integrity_resource_id):
// "ORPKCRC1", the pack's size (u32 LE) and the CRC-32 of its bytes (u32 LE, zlib's
// polynomial). Empty when the record
// matches the pack, else what is wrong.
std::string integrity_problem(const std::uint8_t* record, std::size_t record_size,
                              const std::uint8_t* pack, std::size_t pack_size);
