// Locating the payload pack in the running executable's resources.
#include "pack_reader.h"

#include "pack_format.h"
#include "pack_integrity.h"

#include <windows.h>

#include <cstring>

namespace {

// The whole-pack check, before anything of the pack is read: when data resource 202 is
// there, it must be a record of exactly these bytes. An installer without the record (its
// pack replaced by a tool that does not write one) is read without that check.
bool integrity_record_allows(const std::uint8_t* pack, std::size_t size) {
    HRSRC resource =
        FindResourceW(nullptr, MAKEINTRESOURCEW(pack_format::integrity_resource_id), RT_RCDATA);
    if (resource == nullptr)
        return true;
    const DWORD record_size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const auto* record =
        loaded != nullptr ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    return record != nullptr && pack_integrity_matches(record, record_size, pack, size);
}

} // namespace

bool load_embedded_pack(std::vector<PackEntry>& entries) {
    HRSRC resource =
        FindResourceW(nullptr, MAKEINTRESOURCEW(pack_format::pack_resource_id), RT_RCDATA);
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
    if (!integrity_record_allows(bytes, size))
        return false;
    if (std::memcmp(bytes, pack_format::magic, pack_format::magic_size) != 0)
        return false;
    return parse_pack(bytes, size, entries);
}
