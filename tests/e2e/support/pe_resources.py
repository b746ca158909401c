"""Data resources of a Windows executable, found in its resource section, for tests that
change an installer's bytes the way a broken download or another tool would."""
import struct
import zlib

RT_RCDATA = 10
PACK_ID = 201    # the payload pack
RECORD_ID = 202  # its integrity record


class Resource:
    """One data resource: where its bytes are in the file, and where its directory entries
    (the size field, the identifier) are."""

    def __init__(self, ident, offset, size, size_field, id_field):
        self.ident = ident
        self.offset = offset          # file offset of the first byte
        self.size = size
        self.size_field = size_field  # file offset of the data entry's u32 size
        self.id_field = id_field      # file offset of the u32 identifier in its directory


def _sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[pe:pe + 4] == b"PE\0\0", "not a PE file"
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", image, directories + 2 * 8)[0]
    table = optional + optional_size
    sections = []
    for i in range(count):
        at = table + 40 * i
        vsize, rva, raw_size, raw = struct.unpack_from("<IIII", image, at + 8)
        sections.append((rva, max(vsize, raw_size), raw))
    return resource_rva, sections


def _file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("RVA %#x is in no section" % rva)


def _entries(image, base, directory):
    at = base + directory
    named, ids = struct.unpack_from("<HH", image, at + 12)
    for i in range(named + ids):
        entry = at + 16 + 8 * i
        ident, target = struct.unpack_from("<II", image, entry)
        yield entry, ident, target


def rcdata(image):
    """{identifier: Resource} of the executable's RCDATA resources (first language of each)."""
    resource_rva, sections = _sections(image)
    base = _file_offset(sections, resource_rva)
    found = {}
    for _, kind, kind_dir in _entries(image, base, 0):
        if kind != RT_RCDATA or not kind_dir & 0x80000000:
            continue
        for id_field, ident, name_dir in _entries(image, base, kind_dir & 0x7FFFFFFF):
            if ident & 0x80000000 or not name_dir & 0x80000000:
                continue
            for _, _, data in _entries(image, base, name_dir & 0x7FFFFFFF):
                size_field = base + data + 4
                rva, size = struct.unpack_from("<II", image, base + data)
                found[ident] = Resource(ident, _file_offset(sections, rva), size, size_field,
                                        id_field)
                break
    return found


def integrity_record(pack):
    """The 16-byte integrity record of a pack: "ORPKCRC1", size, CRC-32 (zlib's)."""
    return b"ORPKCRC1" + struct.pack("<II", len(pack), zlib.crc32(pack))


def with_pack(image, pack, record=True):
    """A copy of an installer's bytes whose pack (resource 201) is `pack`, written in the old
    pack's place (it must not be larger). With `record` the integrity record (resource 202)
    is rewritten for it; without, resource 202 gets another identifier (203), so that the
    installer has no record, as after a tool that replaced the pack and wrote none."""
    image = bytearray(image)
    found = rcdata(image)
    old, old_record = found[PACK_ID], found[RECORD_ID]
    if len(pack) > old.size:
        raise ValueError("the new pack is larger than the old one")
    image[old.offset:old.offset + len(pack)] = pack
    struct.pack_into("<I", image, old.size_field, len(pack))
    if record:
        image[old_record.offset:old_record.offset + 16] = integrity_record(pack)
    else:
        struct.pack_into("<I", image, old_record.id_field, RECORD_ID + 1)
    return image
