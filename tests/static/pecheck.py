#!/usr/bin/env python3
"""Reads Windows PE files (i686 and x86_64 executables and DLLs) with the standard library only.

Used by the static checks as a command line tool, or imported as a module:

    pecheck.py info FILE                  summary as JSON (headers, sections, imports, exports, resources)
    pecheck.py imports FILE               one "DLL!function" line per import (ordinals as "DLL!#n")
    pecheck.py exports FILE               one export name per line
    pecheck.py resources FILE             one "type id language size" line per resource
    pecheck.py resource FILE TYPE ID [--lang N] [-o OUT]
                                          the raw bytes of one resource (to stdout or OUT)
    pecheck.py manifest FILE              the text of the RT_MANIFEST resource
    pecheck.py strings FILE [--lang N]    the string table as JSON: [{"id", "lang", "text"}, ...]
    pecheck.py version FILE               the version resource as JSON
    pecheck.py check FILE [conditions]    exits 1 and names every condition that does not hold

Resource types and ids are numbers (decimal or 0x...), standard type names such as RT_ICON or
RT_MANIFEST, or strings for named ones ("FILE"). Languages are numbers (0x411 = Japanese).

check conditions (any combination):
    --machine i386|amd64           the file's machine type
    --subsystem console|gui        the subsystem (Windows CUI or GUI)
    --dll / --exe                  whether the file is a DLL
    --system-imports-only          every imported DLL is one of Windows' own (SYSTEM_DLLS)
    --forbid-import PATTERN        no imported DLL matches this case-insensitive glob
    --require-import DLL!FUNC      this function is imported (DLL part may be a glob)
    --dllchar NAME                 this DllCharacteristics flag is set (e.g. NX_COMPAT, DYNAMIC_BASE)
    --no-writable-code             no section is both writable and executable
    --require-export NAME          the file exports this name
    --exports-only NAME,NAME,...   the file exports exactly these names
    --resource TYPE:ID[:LANG]      this resource exists
    --stripped                     no COFF symbol table and no debug section (.debug*, .stab*,
                                   .gnu_debuglink, or a long section name, which needs the
                                   symbol table's string table)
"""

import argparse
import fnmatch
import json
import signal
import struct
import sys

MACHINES = {0x14C: "i386", 0x8664: "amd64", 0xAA64: "arm64", 0x1C4: "armnt"}
SUBSYSTEMS = {1: "native", 2: "gui", 3: "console", 9: "wince", 10: "efi_application"}

DLL_CHARACTERISTICS = {
    0x0020: "HIGH_ENTROPY_VA",
    0x0040: "DYNAMIC_BASE",
    0x0080: "FORCE_INTEGRITY",
    0x0100: "NX_COMPAT",
    0x0200: "NO_ISOLATION",
    0x0400: "NO_SEH",
    0x0800: "NO_BIND",
    0x1000: "APPCONTAINER",
    0x2000: "WDM_DRIVER",
    0x4000: "GUARD_CF",
    0x8000: "TERMINAL_SERVER_AWARE",
}

FILE_CHARACTERISTICS = {
    0x0001: "RELOCS_STRIPPED",
    0x0002: "EXECUTABLE_IMAGE",
    0x0020: "LARGE_ADDRESS_AWARE",
    0x0100: "32BIT_MACHINE",
    0x0200: "DEBUG_STRIPPED",
    0x2000: "DLL",
}

SECTION_FLAGS = {
    0x00000020: "CODE",
    0x00000040: "INITIALIZED_DATA",
    0x00000080: "UNINITIALIZED_DATA",
    0x02000000: "DISCARDABLE",
    0x04000000: "NOT_CACHED",
    0x08000000: "NOT_PAGED",
    0x10000000: "SHARED",
    0x20000000: "EXECUTE",
    0x40000000: "READ",
    0x80000000: "WRITE",
}

RESOURCE_TYPES = {
    1: "RT_CURSOR", 2: "RT_BITMAP", 3: "RT_ICON", 4: "RT_MENU", 5: "RT_DIALOG", 6: "RT_STRING",
    7: "RT_FONTDIR", 8: "RT_FONT", 9: "RT_ACCELERATOR", 10: "RT_RCDATA", 11: "RT_MESSAGETABLE",
    12: "RT_GROUP_CURSOR", 14: "RT_GROUP_ICON", 16: "RT_VERSION", 17: "RT_DLGINCLUDE",
    19: "RT_PLUGPLAY", 20: "RT_VXD", 21: "RT_ANICURSOR", 22: "RT_ANIICON", 23: "RT_HTML",
    24: "RT_MANIFEST",
}
RESOURCE_TYPE_IDS = {name: num for num, name in RESOURCE_TYPES.items()}

# DLLs that every supported Windows (7 and later) ships in its system folder.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "dbghelp.dll", "dwmapi.dll", "gdi32.dll", "gdiplus.dll", "hid.dll", "imm32.dll", "iphlpapi.dll",
    "kernel32.dll", "msimg32.dll", "msvcrt.dll", "ncrypt.dll", "netapi32.dll", "ntdll.dll",
    "ole32.dll", "oleaut32.dll", "powrprof.dll", "psapi.dll", "rpcrt4.dll", "secur32.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "usp10.dll",
    "uxtheme.dll", "version.dll", "winmm.dll", "winspool.drv", "wintrust.dll", "ws2_32.dll",
    "wtsapi32.dll",
}

DIR_EXPORT, DIR_IMPORT, DIR_RESOURCE, DIR_EXCEPTION, DIR_SECURITY, DIR_BASERELOC = 0, 1, 2, 3, 4, 5
DIR_DEBUG, DIR_TLS, DIR_LOAD_CONFIG, DIR_IAT, DIR_DELAY_IMPORT, DIR_CLR = 6, 9, 10, 12, 13, 14


class PEError(Exception):
    pass


def flag_names(value, table):
    return [name for bit, name in sorted(table.items()) if value & bit]


class PEFile:
    """A parsed PE image. Everything is read eagerly from the file's bytes."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        self._parse_headers()
        self.imports = self._parse_imports(DIR_IMPORT, delayed=False)
        self.delay_imports = self._parse_imports(DIR_DELAY_IMPORT, delayed=True)
        self.exports = self._parse_exports()
        self.resources = self._parse_resources()

    # -- low-level reading ---------------------------------------------------------------
    def _unpack(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise PEError("read past the end of the file at 0x%x" % offset)
        return struct.unpack_from(fmt, self.data, offset)

    def rva_to_offset(self, rva):
        for s in self.sections:
            size = max(s["virtual_size"], s["raw_size"])
            if s["virtual_address"] <= rva < s["virtual_address"] + size:
                delta = rva - s["virtual_address"]
                if delta >= s["raw_size"]:
                    raise PEError("RVA 0x%x lies in the uninitialised part of %s" % (rva, s["name"]))
                return s["raw_pointer"] + delta
        if rva < self.size_of_headers:
            return rva
        raise PEError("RVA 0x%x lies in no section" % rva)

    def read_rva(self, rva, size):
        off = self.rva_to_offset(rva)
        if off + size > len(self.data):
            raise PEError("data at RVA 0x%x runs past the end of the file" % rva)
        return self.data[off:off + size]

    def _cstring(self, rva):
        off = self.rva_to_offset(rva)
        end = self.data.find(b"\0", off)
        if end < 0:
            raise PEError("unterminated string at RVA 0x%x" % rva)
        return self.data[off:end].decode("latin-1")

    # -- headers -------------------------------------------------------------------------
    def _parse_headers(self):
        if self.data[:2] != b"MZ":
            raise PEError("no MZ header")
        (pe_offset,) = self._unpack("<I", 0x3C)
        if self.data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise PEError("no PE signature")
        coff = pe_offset + 4
        (self.machine, nsections, self.timestamp, self.symbol_table, self.symbol_count, opt_size,
         self.characteristics) = self._unpack("<HHIIIHH", coff)
        opt = coff + 20
        (self.magic,) = self._unpack("<H", opt)
        if self.magic == 0x10B:
            self.is_64 = False
            (self.image_base,) = self._unpack("<I", opt + 28)
            dirs_at, ndirs_at = opt + 96, opt + 92
        elif self.magic == 0x20B:
            self.is_64 = True
            (self.image_base,) = self._unpack("<Q", opt + 24)
            dirs_at, ndirs_at = opt + 112, opt + 108
        else:
            raise PEError("unknown optional header magic 0x%x" % self.magic)
        (self.major_os, self.minor_os) = self._unpack("<HH", opt + 40)
        (self.major_subsystem, self.minor_subsystem) = self._unpack("<HH", opt + 48)
        (self.size_of_headers,) = self._unpack("<I", opt + 60)
        (self.subsystem, self.dll_characteristics) = self._unpack("<HH", opt + 68)
        (ndirs,) = self._unpack("<I", ndirs_at)
        self.directories = [self._unpack("<II", dirs_at + 8 * i) for i in range(min(ndirs, 16))]
        while len(self.directories) < 16:
            self.directories.append((0, 0))
        self.sections = []
        sec = opt + opt_size
        for i in range(nsections):
            raw_name, vsize, va, rsize, rptr, _, _, _, _, chars = self._unpack("<8sIIIIIIHHI", sec + 40 * i)
            name = raw_name.rstrip(b"\0").decode("latin-1")
            self.sections.append({
                "name": name,
                # A name longer than eight characters ("/4") lives in the symbol table's string table.
                "full_name": self._long_section_name(name),
                "virtual_address": va,
                "virtual_size": vsize,
                "raw_pointer": rptr,
                "raw_size": rsize,
                "characteristics": chars,
                "flags": flag_names(chars, SECTION_FLAGS),
            })

    def _long_section_name(self, name):
        if not (name.startswith("/") and name[1:].isdigit() and self.symbol_table):
            return name
        at = self.symbol_table + 18 * self.symbol_count + int(name[1:])
        end = self.data.find(b"\0", at)
        return self.data[at:end].decode("latin-1") if 0 <= at < end else name

    def directory(self, index):
        return self.directories[index]

    @property
    def machine_name(self):
        return MACHINES.get(self.machine, "0x%x" % self.machine)

    @property
    def subsystem_name(self):
        return SUBSYSTEMS.get(self.subsystem, str(self.subsystem))

    @property
    def is_dll(self):
        return bool(self.characteristics & 0x2000)

    @property
    def dll_characteristics_names(self):
        return flag_names(self.dll_characteristics, DLL_CHARACTERISTICS)

    # -- imports and exports -------------------------------------------------------------
    def _parse_thunks(self, rva):
        names = []
        width, fmt = (8, "<Q") if self.is_64 else (4, "<I")
        ordinal_flag = 1 << (width * 8 - 1)
        while True:
            (value,) = struct.unpack(fmt, self.read_rva(rva, width))
            if value == 0:
                return names
            if value & ordinal_flag:
                names.append("#%d" % (value & 0xFFFF))
            else:
                names.append(self._cstring((value & 0x7FFFFFFF) + 2))
            rva += width

    def _parse_imports(self, index, delayed):
        rva, size = self.directory(index)
        result = {}
        if rva == 0 or size == 0:
            return result
        entry_size = 32 if delayed else 20
        while True:
            raw = self.read_rva(rva, entry_size)
            if delayed:
                attrs, name_rva, _, _, int_rva = struct.unpack_from("<IIIII", raw)
                if name_rva == 0:
                    return result
                # Version 1 delay descriptors hold RVAs; the old format held addresses.
                base = 0 if attrs & 1 else self.image_base
                name_rva -= base
                int_rva -= base
                thunks = int_rva
            else:
                ilt, _, _, name_rva, iat = struct.unpack_from("<IIIII", raw)
                if name_rva == 0 and iat == 0:
                    return result
                thunks = ilt or iat
            result.setdefault(self._cstring(name_rva), []).extend(self._parse_thunks(thunks))
            rva += entry_size

    def _parse_exports(self):
        rva, size = self.directory(DIR_EXPORT)
        if rva == 0 or size == 0:
            return []
        raw = self.read_rva(rva, 40)
        (_, _, _, _, _, _, _, nnames, _, names_rva, _) = struct.unpack("<IIHHIIIIIII", raw)
        exports = []
        for i in range(nnames):
            (name_rva,) = struct.unpack("<I", self.read_rva(names_rva + 4 * i, 4))
            exports.append(self._cstring(name_rva))
        return exports

    # -- resources -----------------------------------------------------------------------
    def _res_name(self, base_off, entry_name):
        if entry_name & 0x80000000:
            off = base_off + (entry_name & 0x7FFFFFFF)
            (length,) = self._unpack("<H", off)
            return self.data[off + 2:off + 2 + 2 * length].decode("utf-16-le")
        return entry_name

    def _res_entries(self, base_off, dir_off):
        (_, _, _, _, nnamed, nids) = self._unpack("<IIHHHH", dir_off)
        for i in range(nnamed + nids):
            name, target = self._unpack("<II", dir_off + 16 + 8 * i)
            yield self._res_name(base_off, name), target

    def _parse_resources(self):
        rva, size = self.directory(DIR_RESOURCE)
        if rva == 0 or size == 0:
            return []
        base = self.rva_to_offset(rva)
        result = []
        for rtype, t1 in self._res_entries(base, base):
            if not t1 & 0x80000000:
                continue
            for rid, t2 in self._res_entries(base, base + (t1 & 0x7FFFFFFF)):
                if not t2 & 0x80000000:
                    continue
                for lang, t3 in self._res_entries(base, base + (t2 & 0x7FFFFFFF)):
                    data_rva, data_size, codepage, _ = self._unpack("<IIII", base + (t3 & 0x7FFFFFFF))
                    result.append({
                        "type": rtype,
                        "type_name": RESOURCE_TYPES.get(rtype, rtype) if isinstance(rtype, int) else rtype,
                        "id": rid,
                        "lang": lang,
                        "size": data_size,
                        "codepage": codepage,
                        "rva": data_rva,
                    })
        return result

    def find_resources(self, rtype=None, rid=None, lang=None):
        def same(a, b):
            if isinstance(a, str) and isinstance(b, str):
                return a.upper() == b.upper()
            return a == b
        return [r for r in self.resources
                if (rtype is None or same(r["type"], rtype))
                and (rid is None or same(r["id"], rid))
                and (lang is None or r["lang"] == lang)]

    def resource_bytes(self, entry):
        return self.read_rva(entry["rva"], entry["size"])

    def manifest(self):
        found = self.find_resources(24)
        if not found:
            return None
        raw = self.resource_bytes(found[0])
        if raw.startswith(b"\xef\xbb\xbf"):
            raw = raw[3:]
        return raw.decode("utf-8")

    def strings(self, lang=None):
        """The string table: a list of {"id", "lang", "text"} in id order."""
        table = []
        for entry in self.find_resources(6, lang=lang):
            if not isinstance(entry["id"], int):
                continue
            raw = self.resource_bytes(entry)
            pos = 0
            for i in range(16):
                if pos + 2 > len(raw):
                    break
                (length,) = struct.unpack_from("<H", raw, pos)
                pos += 2
                text = raw[pos:pos + 2 * length].decode("utf-16-le")
                pos += 2 * length
                if length:
                    table.append({"id": (entry["id"] - 1) * 16 + i, "lang": entry["lang"], "text": text})
        table.sort(key=lambda s: (s["id"], s["lang"]))
        return table

    def version_info(self, lang=None):
        """The first RT_VERSION resource: fixed numbers and every StringFileInfo table."""
        found = self.find_resources(16, lang=lang)
        if not found:
            return None
        raw = self.resource_bytes(found[0])
        info = {"lang": found[0]["lang"], "strings": {}}

        def align(n):
            return (n + 3) & ~3

        def block(pos):
            length, value_len, vtype = struct.unpack_from("<HHH", raw, pos)
            end = raw.find(b"\0\0", pos + 6)
            while end >= 0 and (end - (pos + 6)) % 2:
                end = raw.find(b"\0\0", end + 1)
            key = raw[pos + 6:end].decode("utf-16-le")
            value_at = align(end + 2)
            return length, value_len, vtype, key, value_at

        length, value_len, _, key, value_at = block(0)
        if key != "VS_VERSION_INFO":
            raise PEError("not a version resource")
        if value_len >= 52:
            fixed = struct.unpack_from("<13I", raw, value_at)
            info["file_version"] = "%d.%d.%d.%d" % (fixed[2] >> 16, fixed[2] & 0xFFFF, fixed[3] >> 16, fixed[3] & 0xFFFF)
            info["product_version"] = "%d.%d.%d.%d" % (fixed[4] >> 16, fixed[4] & 0xFFFF, fixed[5] >> 16, fixed[5] & 0xFFFF)
        pos = align(value_at + value_len)
        while pos < length:
            clen, _, _, ckey, cval = block(pos)
            if clen == 0:
                break
            if ckey == "StringFileInfo":
                tpos = cval
                while tpos < pos + clen:
                    tlen, _, _, tkey, tval = block(tpos)
                    if tlen == 0:
                        break
                    table = info["strings"].setdefault(tkey, {})
                    spos = tval
                    while spos < tpos + tlen:
                        slen, svlen, _, skey, sval = block(spos)
                        if slen == 0:
                            break
                        text = raw[sval:sval + 2 * svlen].decode("utf-16-le").rstrip("\0")
                        table[skey] = text
                        spos = align(spos + slen)
                    tpos = align(tpos + tlen)
            elif ckey == "VarFileInfo":
                vpos = cval
                vlen, vvlen, _, vkey, vval = block(vpos)
                if vkey == "Translation":
                    pairs = struct.unpack_from("<%dH" % (vvlen // 2), raw, vval)
                    info["translations"] = ["%04x%04x" % (pairs[i], pairs[i + 1]) for i in range(0, len(pairs) - 1, 2)]
            pos = align(pos + clen)
        return info

    def summary(self):
        return {
            "path": self.path,
            "machine": self.machine_name,
            "pe32plus": self.is_64,
            "subsystem": self.subsystem_name,
            "subsystem_version": "%d.%d" % (self.major_subsystem, self.minor_subsystem),
            "os_version": "%d.%d" % (self.major_os, self.minor_os),
            "dll": self.is_dll,
            "characteristics": flag_names(self.characteristics, FILE_CHARACTERISTICS),
            "dll_characteristics": self.dll_characteristics_names,
            "has_relocations": self.directory(DIR_BASERELOC)[1] > 0,
            "has_signature": self.directory(DIR_SECURITY)[1] > 0,
            "sections": [{"name": s["name"], "flags": s["flags"], "virtual_size": s["virtual_size"]}
                         for s in self.sections],
            "imports": self.imports,
            "delay_imports": self.delay_imports,
            "exports": self.exports,
            "resources": [{k: r[k] for k in ("type_name", "id", "lang", "size")} for r in self.resources],
        }


# -- command line ------------------------------------------------------------------------
def parse_res_key(text):
    """A resource type or id from the command line: number, RT_ name, or a name string."""
    if text.upper() in RESOURCE_TYPE_IDS:
        return RESOURCE_TYPE_IDS[text.upper()]
    try:
        return int(text, 0)
    except ValueError:
        return text


def run_check(pe, args):
    failures = []
    name = pe.path
    if args.machine and pe.machine_name != args.machine:
        failures.append("machine is %s, not %s" % (pe.machine_name, args.machine))
    if args.subsystem and pe.subsystem_name != args.subsystem:
        failures.append("subsystem is %s, not %s" % (pe.subsystem_name, args.subsystem))
    if args.dll and not pe.is_dll:
        failures.append("not a DLL")
    if args.exe and pe.is_dll:
        failures.append("a DLL, not a program")
    all_imports = dict(pe.imports)
    for dll, funcs in pe.delay_imports.items():
        all_imports.setdefault(dll, []).extend(funcs)
    if args.system_imports_only:
        for dll in sorted(all_imports):
            low = dll.lower()
            if low not in SYSTEM_DLLS and not low.startswith("api-ms-win-"):
                failures.append("imports %s, which is not a Windows system DLL" % dll)
    for pattern in args.forbid_import or []:
        for dll in sorted(all_imports):
            if fnmatch.fnmatch(dll.lower(), pattern.lower()):
                failures.append("imports %s (forbidden: %s)" % (dll, pattern))
    for wanted in args.require_import or []:
        dll_pat, _, func = wanted.partition("!")
        if not any(fnmatch.fnmatch(dll.lower(), dll_pat.lower()) and (not func or func in funcs)
                   for dll, funcs in all_imports.items()):
            failures.append("does not import %s" % wanted)
    for flag in args.dllchar or []:
        if flag.upper() not in pe.dll_characteristics_names:
            failures.append("DllCharacteristics lacks %s (has %s)" % (flag.upper(), ",".join(pe.dll_characteristics_names) or "none"))
    if args.no_writable_code:
        for s in pe.sections:
            if "WRITE" in s["flags"] and "EXECUTE" in s["flags"]:
                failures.append("section %s is writable and executable" % s["name"])
    for export in args.require_export or []:
        if export not in pe.exports:
            failures.append("does not export %s" % export)
    if args.exports_only is not None:
        wanted = sorted(x for x in args.exports_only.split(",") if x)
        if sorted(pe.exports) != wanted:
            failures.append("exports %s, expected exactly %s" % (sorted(pe.exports), wanted))
    for res_key in args.resource or []:
        parts = res_key.split(":")
        rtype = parse_res_key(parts[0])
        rid = parse_res_key(parts[1]) if len(parts) > 1 else None
        lang = int(parts[2], 0) if len(parts) > 2 else None
        if not pe.find_resources(rtype, rid, lang):
            failures.append("has no resource %s" % res_key)
    if args.stripped:
        if pe.symbol_table or pe.symbol_count:
            failures.append("has a symbol table (%d symbols at 0x%x)" % (pe.symbol_count, pe.symbol_table))
        for s in pe.sections:
            if s["name"].startswith("/") or s["full_name"].startswith((".debug", ".zdebug", ".stab", ".gnu_debug")):
                failures.append("has the debug or long-named section %s" % s["full_name"])
    for f in failures:
        print("FAIL %s: %s" % (name, f))
    if not failures:
        print("OK   %s: %s %s%s, imports %s" % (name, pe.machine_name, pe.subsystem_name,
                                             " DLL" if pe.is_dll else "", ", ".join(sorted(all_imports)) or "nothing"))
    return 1 if failures else 0


def main(argv=None):
    parser = argparse.ArgumentParser(description="Reads and checks Windows PE files.")
    sub = parser.add_subparsers(dest="command", required=True)
    for cmd in ("info", "imports", "exports", "resources", "manifest"):
        p = sub.add_parser(cmd)
        p.add_argument("file")
    p = sub.add_parser("strings")
    p.add_argument("file")
    p.add_argument("--lang", type=lambda s: int(s, 0))
    p = sub.add_parser("version")
    p.add_argument("file")
    p.add_argument("--lang", type=lambda s: int(s, 0))
    p = sub.add_parser("resource")
    p.add_argument("file")
    p.add_argument("type")
    p.add_argument("id")
    p.add_argument("--lang", type=lambda s: int(s, 0))
    p.add_argument("-o", "--output")
    p = sub.add_parser("check")
    p.add_argument("file")
    p.add_argument("--machine", choices=sorted(set(MACHINES.values())))
    p.add_argument("--subsystem", choices=sorted(set(SUBSYSTEMS.values())))
    p.add_argument("--dll", action="store_true")
    p.add_argument("--exe", action="store_true")
    p.add_argument("--system-imports-only", action="store_true")
    p.add_argument("--forbid-import", action="append")
    p.add_argument("--require-import", action="append")
    p.add_argument("--dllchar", action="append")
    p.add_argument("--no-writable-code", action="store_true")
    p.add_argument("--require-export", action="append")
    p.add_argument("--exports-only")
    p.add_argument("--resource", action="append")
    p.add_argument("--stripped", action="store_true")
    args = parser.parse_args(argv)

    try:
        pe = PEFile(args.file)
    except (OSError, PEError) as e:
        print("FAIL %s: %s" % (args.file, e))
        return 2

    if args.command == "info":
        print(json.dumps(pe.summary(), indent=2, ensure_ascii=False))
    elif args.command == "imports":
        for dll, funcs in list(pe.imports.items()) + list(pe.delay_imports.items()):
            for func in funcs:
                print("%s!%s" % (dll, func))
    elif args.command == "exports":
        for name in pe.exports:
            print(name)
    elif args.command == "resources":
        for r in pe.resources:
            print("%s %s 0x%04x %d" % (r["type_name"], r["id"], r["lang"], r["size"]))
    elif args.command == "manifest":
        text = pe.manifest()
        if text is None:
            print("FAIL %s: no manifest" % args.file, file=sys.stderr)
            return 1
        sys.stdout.write(text)
    elif args.command == "strings":
        print(json.dumps(pe.strings(args.lang), indent=1, ensure_ascii=False))
    elif args.command == "version":
        info = pe.version_info(args.lang)
        if info is None:
            print("FAIL %s: no version resource" % args.file, file=sys.stderr)
            return 1
        print(json.dumps(info, indent=1, ensure_ascii=False))
    elif args.command == "resource":
        found = pe.find_resources(parse_res_key(args.type), parse_res_key(args.id), args.lang)
        if not found:
            print("FAIL %s: no such resource" % args.file, file=sys.stderr)
            return 1
        raw = pe.resource_bytes(found[0])
        if args.output:
            with open(args.output, "wb") as f:
                f.write(raw)
        else:
            sys.stdout.buffer.write(raw)
    elif args.command == "check":
        return run_check(pe, args)
    return 0


if __name__ == "__main__":
    # Piped into head and the like: end quietly when the reader goes away.
    if hasattr(signal, "SIGPIPE"):
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main())
