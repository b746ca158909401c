// Locating the payload pack in the running executable's resources.
#include "pack_reader.h"

#include "pack_format.h"
#include "pack_integrity.h"

#include <windows.h>

#include <cstring>

namespace {

// What a data resource of the running executable holds.
enum class Resource { missing, unreadable, found };

// Finds data resource `id` of the running executable and maps its bytes.
Resource data_resource(int id, const std::uint8_t*& bytes, DWORD& size) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (resource == nullptr)
        return Resource::missing;
    size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    bytes = loaded != nullptr ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    return bytes != nullptr ? Resource::found : Resource::unreadable;
}

// The whole-pack check, before anything of the pack is read: when the integrity record is
// there, it must be a record of exactly these bytes. An installer without the record (its
// pack replaced by a tool that does not write one) is read without that check.
bool integrity_record_allows(const std::uint8_t* pack, std::size_t size) {
    const std::uint8_t* record = nullptr;
    DWORD record_size = 0;
    switch (data_resource(pack_format::integrity_resource_id, record, record_size)) {
    case Resource::missing:
        return true;
    case Resource::unreadable:
        return false;
    case Resource::found:
        break;
    }
    return pack_integrity_matches(record, record_size, pack, size);
}

} // namespace

bool load_embedded_pack(std::vector<PackEntry>& entries) {
    const std::uint8_t* bytes = nullptr;
    DWORD size = 0;
    if (data_resource(pack_format::pack_resource_id, bytes, size) != Resource::found)
        return false;
    if (size < pack_format::header_size)
        return false;
    if (!integrity_record_allows(bytes, size))
        return false;
    if (std::memcmp(bytes, pack_format::magic, pack_format::magic_size) != 0)
        return false;
    return parse_pack(bytes, size, entries);
}
