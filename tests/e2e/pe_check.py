#!/usr/bin/env python3
"""Checks the headers of a PE image on its own, for the end-to-end tests:
   pe_check.py FILE
the sections lie in order inside the file and in memory, SizeOfImage covers
the last section, the resource and base relocation directories lie in their
sections, and the checksum over the image (up to the end of its last
section; an installer's archive follows) is the one stored. Prints "ok" or
the first fault, and ends with 0 or 1."""
import struct
import sys


def checksum(data, at):
    total = 0
    n = len(data)
    if n % 2:
        data += b"\0"
    for i in range(0, len(data), 2):
        word = 0 if at <= i < at + 4 else struct.unpack_from("<H", data, i)[0]
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return total + n


def fault(text):
    print(text)
    sys.exit(1)


image = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", image, 0x3C)[0]
if image[pe:pe + 4] != b"PE\0\0":
    fault("no PE header")
sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
opt = pe + 24
section_align, file_align = struct.unpack_from("<II", image, opt + 32)
size_of_image, size_of_headers, stored_sum = struct.unpack_from("<III", image, opt + 56)
dirs = [struct.unpack_from("<II", image, opt + 96 + 8 * i) for i in range(16)]
table = opt + optional_size
end_va = 0
end_raw = size_of_headers
found = {}
for i in range(sections):
    name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", image, table + 40 * i)
    name = name.rstrip(b"\0").decode()
    if va < end_va or va % section_align:
        fault("section %s out of order in memory" % name)
    if rsize:
        if roff < end_raw or roff % file_align or rsize % file_align:
            fault("section %s out of order or unaligned in the file" % name)
        end_raw = roff + rsize
    end_va = va + (vsize or rsize)
    for index in (2, 5):
        rva, size = dirs[index]
        if rva and va <= rva and rva + size <= va + max(vsize, rsize):
            found[index] = name
if end_raw > len(image):
    fault("the file is %d bytes, its last section ends at %d" % (len(image), end_raw))
image = image[:end_raw]
if size_of_image != (end_va + section_align - 1) // section_align * section_align:
    fault("SizeOfImage %#x does not end with the last section at %#x" % (size_of_image, end_va))
for index in (2, 5):
    if dirs[index][0] and index not in found:
        fault("data directory %d lies in no section" % index)
if stored_sum != checksum(image, opt + 64):
    fault("checksum %#x, computed %#x" % (stored_sum, checksum(image, opt + 64)))
print("ok")
