"""Checks what a reproducible, versioned Windows program must hold in its PE file: no time
stamp in the COFF header, in any resource directory or in any debug directory entry, and a
version resource whose fixed and text versions are the release's.
    python3 scripts/pe_release_facts.py specprobe.exe VERSION
Prints one line per fact; exits 1 when one is wrong."""

import re
import struct
import sys

RESOURCE, DEBUG = 2, 6


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


class Pe:
    def __init__(self, data):
        self.data = data
        self.coff = u32(data, 0x3C)
        if data[self.coff:self.coff + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections = u16(data, self.coff + 6)
        optional = self.coff + 24
        if u16(data, optional) != 0x20B:
            raise ValueError("not a PE32+ file")
        self.directories = [(u32(data, optional + 112 + 8 * i), u32(data, optional + 116 + 8 * i))
                            for i in range(u32(data, optional + 108))]
        table = optional + u16(data, self.coff + 20)
        self.sections = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def time_stamp(self):
        return u32(self.data, self.coff + 8)

    def offset(self, rva):
        for virtual_size, address, raw_size, raw_at in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_at + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    def directory(self, index):
        rva, size = self.directories[index] if index < len(self.directories) else (0, 0)
        return (self.offset(rva), size) if rva and size else (None, 0)

    def resource_stamps(self):
        root, _ = self.directory(RESOURCE)
        pending, stamps = [root] if root is not None else [], []
        while pending:
            table = pending.pop()
            stamps.append(u32(self.data, table + 4))
            for entry in range(u16(self.data, table + 12) + u16(self.data, table + 14)):
                target = u32(self.data, table + 16 + 8 * entry + 4)
                if target & 0x80000000:
                    pending.append(root + (target & 0x7FFFFFFF))
        return stamps

    def debug_stamps(self):
        at, size = self.directory(DEBUG)
        return [u32(self.data, at + 28 * i + 4) for i in range(size // 28)] if at is not None else []


def version_resource(data):
    """The fixed file version (a.b.c.d) and the ProductVersion text of VS_VERSION_INFO."""
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        return None, None
    ms, ls = u32(data, fixed + 8), u32(data, fixed + 12)
    numbers = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    key = "ProductVersion\0".encode("utf-16-le")
    match = re.search(re.escape(key) + rb"(?:\0\0)?((?:[^\0].|\0[^\0])*?)\0\0", data, re.S)
    text = match.group(1).decode("utf-16-le") if match else None
    return numbers, text


def main():
    path, version = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    pe = Pe(data)
    numbers, text = version_resource(data)
    facts = [
        ("COFF header time stamp", pe.time_stamp(), 0),
        ("resource directory time stamps", sorted(set(pe.resource_stamps())) or [0], [0]),
        ("debug directory time stamps", sorted(set(pe.debug_stamps())), []),
        ("version resource, fixed", numbers, f"{version}.0"),
        ("version resource, ProductVersion", text, version),
    ]
    wrong = 0
    for name, got, want in facts:
        good = got == want
        wrong += not good
        print(f"  {'ok' if good else 'WRONG'}: {name}: {got!r}" + ("" if good else f", expected {want!r}"))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
