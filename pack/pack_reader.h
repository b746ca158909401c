// The payload pack carried by the installer: reading its entry list and inflating entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct PackEntry {
    std::string name; // UTF-8, '/' separators, exactly as stored
    std::uint64_t raw_size = 0;
    std::uint64_t packed_size = 0;
    const std::uint8_t* data = nullptr; // the entry's zlib stream, inside the pack bytes
};

// An allocator whose elements start uninitialised when a vector grows (resize), instead of
// zero-filled: the inflater writes every byte of an entry's buffer before anything reads it,
// so a zero pass first would only cost time. Copies and explicit values are made as usual.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// The bytes of one inflated entry.
using EntryBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Parses a whole pack held in memory. The entries borrow their stream bytes from `pack`.
// Returns false for a short pack, a wrong magic or any entry running past the end; the
// list may then hold the entries read before the failure.
bool parse_pack(const std::uint8_t* pack, std::size_t size, std::vector<PackEntry>& entries);

// Finds the pack in its data resource of the running executable (pack_format.h) and parses
// it. When the integrity record (pack_integrity.h) is there, the pack's size and CRC-32
// must match it first, else the pack is damaged.
bool load_embedded_pack(std::vector<PackEntry>& entries);

// Inflates one entry into `out`, which then holds exactly `raw_size` bytes, every one of them
// written by the inflater. On failure the content of `out` is undefined: use none of it.
bool decompress_entry(const PackEntry& entry, EntryBytes& out);
