#!/usr/bin/env python3
"""Writes a twin of a Windows program whose entry point returns at once: the same file, the same
import table, none of the program's own code run (the callbacks of its thread-local storage,
which run before the entry point, are taken out too). What Wine loads for the twin, it loads for
the program's import table before the program's first instruction.

    empty_entry_twin.py <program> <twin>

Plain struct reads, no PE library: the emulated guest's Python has only its standard library.
"""
import struct
import sys

MACHINE_AMD64 = 0x8664


def file_offset(image, sections, rva):
    for va, size, raw, raw_size in sections:
        if va <= rva < va + max(size, raw_size) and rva - va < raw_size:
            return raw + rva - va
    sys.exit(f"the address {rva:#x} lies outside the file's sections")


def main():
    source, twin = sys.argv[1], sys.argv[2]
    image = bytearray(open(source, "rb").read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{source}: not a PE file")
    machine, nsections = struct.unpack_from("<HH", image, pe + 4)
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    opt = pe + 24
    plus = struct.unpack_from("<H", image, opt)[0] == 0x20B
    entry = struct.unpack_from("<I", image, opt + 16)[0]
    image_base = struct.unpack_from("<Q", image, opt + 24)[0] if plus else struct.unpack_from("<I", image, opt + 28)[0]
    directories = opt + (112 if plus else 96)
    tls_rva, tls_size = struct.unpack_from("<II", image, directories + 9 * 8)
    table = opt + optional_size
    sections = []
    for i in range(nsections):
        size, va, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        sections.append((va, size, raw, raw_size))

    if machine == MACHINE_AMD64:
        code = b"\x31\xc0\xc3"              # xor eax, eax; ret
    else:
        code = b"\x31\xc0\xc2\x04\x00"      # xor eax, eax; ret 4 (the entry is given one argument)
    at = file_offset(image, sections, entry)
    image[at:at + len(code)] = code
    if tls_rva and tls_size:
        tls = file_offset(image, sections, tls_rva)
        pointer = 8 if plus else 4
        callbacks_va = struct.unpack_from("<Q" if plus else "<I", image, tls + 3 * pointer)[0]
        if callbacks_va:
            at = file_offset(image, sections, callbacks_va - image_base)
            image[at:at + pointer] = b"\0" * pointer
    open(twin, "wb").write(image)


if __name__ == "__main__":
    main()
