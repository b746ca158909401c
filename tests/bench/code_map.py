"""What an installer's code is made of: its link map (GNU ld -Map) grouped by origin.

    python3 code_map.py <file.map> [<installer.exe> <pack>]

Counts the bytes that each input file puts into the sections of the program's image
(code, read-only data, data, unwind tables, imports), not the resources: the pack and the
icons are not code. With the installer and its pack it also prints the file's size less
the pack, the figure the benchmark reports as the installer's code.
"""
import os
import re
import sys
from collections import defaultdict

IMAGE_SECTIONS = {".text": "code", ".rdata": "read-only data", ".data": "data",
                  ".pdata": "unwind", ".xdata": "unwind", ".idata": "imports", ".tls": "data",
                  ".CRT": "data", ".reloc": "relocations"}
KINDS = ("code", "read-only data", "data", "unwind", "imports")

INPUT = re.compile(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
NAME_ONLY = re.compile(r"^ (\S+)$")
CONTINUED = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def stdlib_part(member):
    """The part of the C++ standard library an archive member of libstdc++ belongs to."""
    if re.match(r"(cow-)?fs_", member):
        return "C++ standard library: file system"
    if re.search(r"locale|facets|codecvt|ctype|messages|monetary|numeric|time_members|"
                 r"collate|c\+\+locale", member):
        return "C++ standard library: locale"
    if re.search(r"stream|ios|basic_file|streambuf|compatibility", member):
        return "C++ standard library: streams"
    if "demangle" in member:
        return "C++ standard library: demangler (exception messages)"
    return "C++ standard library: other (strings, exceptions, threads, ...)"


def origin(path):
    archive = re.match(r"(.*?)([^/]+)\.a\(([^)]+)\)$", path)
    if archive:
        library, member = archive.group(2), archive.group(3)
        if library == "libimgui":
            return "GUI library (Dear ImGui and its backends)"
        if library == "liblibdeflate":
            return "compression (libdeflate)"
        if library == "libstdc++":
            return stdlib_part(member)
        if library == "libtoolkit_layer" and member.startswith("stb_impl"):
            return "image codecs (stb_image, stb_image_write)"
        if library.endswith("_layer") or library == "objects":
            return "our own code"
        if library in ("libmingwex", "libmsvcrt", "libmingw32", "libgcc", "libgcc_eh",
                       "libpthread", "libwinpthread", "libmoldname"):
            return "C runtime and compiler support"
        return "system import stubs"
    if re.search(r"crt\w*\.o$", path):
        return "C runtime and compiler support"
    if path.endswith(".obj") or path.endswith(".o"):
        return "our own code"
    if path == "dll stuff":  # the linker's own import tables
        return "system import stubs"
    return "other (" + os.path.basename(path) + ")"


def read_map(map_file):
    sizes = defaultdict(lambda: defaultdict(int))
    section, pending = None, None
    with open(map_file, errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if line.startswith("."):
                section = line.split()[0]
                pending = None
                continue
            kind = IMAGE_SECTIONS.get(section)
            if kind is None:
                continue
            match = INPUT.match(line)
            if match:
                size, path = int(match.group(3), 16), match.group(4)
            elif pending and CONTINUED.match(line):
                match = CONTINUED.match(line)
                size, path = int(match.group(2), 16), match.group(3)
            else:
                pending = NAME_ONLY.match(line)
                continue
            pending = None
            if size and not path.startswith("*") and not path.startswith("LONG "):
                sizes[origin(path)][kind] += size
    return sizes


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    sizes = read_map(sys.argv[1])
    total = sum(sum(k.values()) for k in sizes.values())
    print("What the installer's code is made of (link map %s):" % sys.argv[1])
    print("  %-62s %9s %9s %9s %9s   %6s" % ("origin", "all, KB", "code", "ro data",
                                             "unwind", "share"))
    for name, kinds in sorted(sizes.items(), key=lambda item: -sum(item[1].values())):
        every = sum(kinds.values())
        print("  %-62s %9.1f %9.1f %9.1f %9.1f   %5.1f%%" %
              (name, every / 1e3, kinds["code"] / 1e3, kinds["read-only data"] / 1e3,
               kinds["unwind"] / 1e3, 100.0 * every / total))
    print("  %-62s %9.1f" % ("all sections of the image", total / 1e3))
    if len(sys.argv) == 4:
        code = os.path.getsize(sys.argv[2]) - os.path.getsize(sys.argv[3])
        print("  installer file less its pack: %.1f KB (the rest: icons, version, manifest, "
              "integrity record, file alignment)" % (code / 1e3))


if __name__ == "__main__":
    main()
