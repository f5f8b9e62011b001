#!/usr/bin/env python3
"""Checks what the module's image must keep, for the end-to-end tests:
   module_check.py MODULE [LINKMAP]
the file is at most 131,072 bytes; it keeps address-space randomisation
(the dynamic-base flag, relocations not stripped, a base relocation table
inside a section named .reloc) and the no-execute flag; it imports nothing of
the printf family. With the link map: no printf or floating-point
conversion of the C runtime is linked in, no global constructor, and no
DLL import was first loaded after link-time optimisation (this linker
mishandles that; CMakeLists.txt names the module's C functions up front).
Prints "ok" or every fault, one per line, and ends with 0 or 1."""
import re
import struct
import sys

SIZE_LIMIT = 131072
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
RELOCS_STRIPPED = 0x0001
# Imports whose presence means formatted output or number conversion of the
# C runtime (with its floating point) got in.
RUNTIME_FORMAT = re.compile(r"printf|scanf|strtod|atof|[efg]cvt", re.I)
# Runtime objects behind printf and its floating-point conversions.
RUNTIME_FORMAT_OBJECTS = re.compile(r"pformat|gdtoa|dtoa|printf|gmisc|dmisc", re.I)
# Libraries of plain code and data; members of any other library are DLL
# imports.
STATIC_LIBRARIES = {"libgcc.a", "libgcc_eh.a", "libstdc++.a", "libmingwex.a", "libmingw32.a", "libuuid.a"}


def image_faults(image):
    faults = []
    if len(image) > SIZE_LIMIT:
        faults.append("the module is %d bytes, above the limit of %d" % (len(image), SIZE_LIMIT))
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        return faults + ["no PE header"]
    sections, optional_size, characteristics = struct.unpack_from("<H12xHH", image, pe + 6)
    opt = pe + 24
    dll_characteristics = struct.unpack_from("<H", image, opt + 70)[0]
    dirs = [struct.unpack_from("<II", image, opt + 96 + 8 * i) for i in range(16)]
    table = opt + optional_size
    section_list = []
    for i in range(sections):
        name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", image, table + 40 * i)
        section_list.append((name.rstrip(b"\0").decode(errors="replace"), vsize, va, rsize, roff))
    if not dll_characteristics & DYNAMIC_BASE:
        faults.append("no dynamic-base flag (address-space randomisation)")
    if not dll_characteristics & NX_COMPAT:
        faults.append("no no-execute (NX compatible) flag")
    if characteristics & RELOCS_STRIPPED:
        faults.append("relocations stripped")
    rva, size = dirs[5]
    home = [s for s in section_list if rva and s[2] <= rva and rva + size <= s[2] + max(s[1], s[3])]
    if not rva or size <= 8:
        faults.append("no base relocation table")
    elif not home or home[0][0] != ".reloc" or home[0][3] == 0:
        faults.append("the base relocation table is not in a .reloc section with data")

    def offset(rva):
        for name, vsize, va, rsize, roff in section_list:
            if va <= rva < va + max(vsize, rsize):
                return roff + rva - va
        return None

    def text_at(rva):
        at = offset(rva)
        return image[at:image.index(b"\0", at)].decode(errors="replace") if at is not None else "?"

    rva = dirs[1][0]
    at = offset(rva) if rva else None
    while at is not None and at + 20 <= len(image):
        lookup, _, _, name_rva, first = struct.unpack_from("<IIIII", image, at)
        if name_rva == 0:
            break
        thunk = offset(lookup or first)
        while thunk is not None:
            entry = struct.unpack_from("<I", image, thunk)[0]
            if entry == 0:
                break
            if not entry & 0x80000000:
                function = text_at(entry + 2)
                if RUNTIME_FORMAT.search(function):
                    faults.append("imports %s from %s" % (function, text_at(name_rva)))
            thunk += 4
        at += 20
    return faults


def map_faults(text):
    faults = []
    # "LIBRARY(MEMBER)" on one line, "FILE (SYMBOL)" that asked for it on the next.
    for m in re.finditer(r"^(\S+)\(([^()]+)\)\n\s+(\S+) \(([^()]+)\)$", text, re.M):
        library, member, user, symbol = m.group(1).rsplit("/", 1)[-1], m.group(2), m.group(3), m.group(4)
        if ".ltrans" in user and library not in STATIC_LIBRARIES:
            faults.append("%s (%s of %s) was loaded after link-time optimisation" % (symbol, member, library))
    start = text.find("Linker script and memory map")
    placed = text[start:] if start >= 0 else ""
    # An input section line: " NAME  0xADDRESS  0xSIZE  FILE" (the name may
    # stand alone on the line before).
    for m in re.finditer(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", placed, re.M):
        section, size, source = m.group(1) or "", int(m.group(2), 16), m.group(3)
        if size == 0:
            continue
        member = re.search(r"\(([^()]+)\)\s*$", source)
        if member and RUNTIME_FORMAT_OBJECTS.search(member.group(1)):
            faults.append("runtime formatting linked in: %s" % source.rsplit("/", 1)[-1])
        if section.startswith(".ctors") and "crtend" not in source:
            faults.append("global constructor in %s" % source.rsplit("/", 1)[-1])
    return sorted(set(faults))


def main():
    faults = image_faults(open(sys.argv[1], "rb").read())
    if len(sys.argv) > 2:
        faults += map_faults(open(sys.argv[2], errors="replace").read())
    for fault in faults:
        print(fault)
    if not faults:
        print("ok")
    sys.exit(1 if faults else 0)


main()
