// Locating the payload pack in the running executable's resources.
#include "pack_reader.h"

#include "pack_format.h"

#include <windows.h>

#include <cstring>

bool load_embedded_pack(std::vector<PackEntry>& entries, const std::uint8_t*& pack_data,
                        std::size_t& pack_size) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(201), MAKEINTRESOURCEW(10));
    if (resource == nullptr)
        return false;
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr)
        return false;
    if (size < pack_format::header_size)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (bytes == nullptr)
        return false;
    if (std::memcmp(bytes, pack_format::magic, pack_format::magic_size) != 0)
        return false;
    pack_data = bytes;
    pack_size = size;
    return parse_pack(bytes, size, entries);
}
