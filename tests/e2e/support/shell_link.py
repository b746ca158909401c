"""Reads the properties of a shell link (.lnk) file in the documented binary layout."""
import struct

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80


def read(path):
    """{target, description, working_dir, arguments, icon, icon_index} of a .lnk file;
    a property the link does not carry is None."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C:
        raise ValueError("not a shell link: " + str(path))
    flags, = struct.unpack_from("<I", data, 0x14)
    icon_index, = struct.unpack_from("<i", data, 0x38)
    pos = header_size
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    target = None
    if flags & HAS_LINK_INFO:
        size, = struct.unpack_from("<I", data, pos)
        info = data[pos:pos + size]
        info_flags, = struct.unpack_from("<I", info, 8)
        if info_flags & 1:  # VolumeIDAndLocalBasePath
            base_offset, = struct.unpack_from("<I", info, 16)
            target = info[base_offset:info.index(b"\0", base_offset)].decode("latin-1")
        pos += size
    unicode = bool(flags & IS_UNICODE)
    props = {}
    for name, bit in (("description", HAS_NAME), ("relative_path", HAS_RELATIVE_PATH),
                      ("working_dir", HAS_WORKING_DIR), ("arguments", HAS_ARGUMENTS),
                      ("icon", HAS_ICON_LOCATION)):
        if not flags & bit:
            props[name] = None
            continue
        count, = struct.unpack_from("<H", data, pos)
        pos += 2
        width = 2 if unicode else 1
        raw = data[pos:pos + count * width]
        pos += count * width
        text = raw.decode("utf-16-le" if unicode else "latin-1")
        # Wine counts the terminating zero in the length; Windows does not.
        props[name] = text[:-1] if text.endswith("\0") else text
    props["target"] = target
    props["icon_index"] = icon_index if flags & HAS_ICON_LOCATION else None
    return props
