#!/usr/bin/env python3
"""Reads Windows PE files (i686 and x86_64 executables and DLLs) through pefile.

pefile (Debian: python3-pefile, installed by scripts/deps.sh) parses the headers, sections,
imports, exports, resources, string tables and version resources; this file adds our conditions,
the list of Windows' own DLLs and the output formats the static checks read.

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
    --as-invoker                   the program starts without asking for elevation: its manifest
                                   (RT_MANIFEST 1) requests asInvoker without UI access, or names
                                   no execution level (then it runs as its caller), or there is none
    --requests-level               its manifest (RT_MANIFEST 1) names a requested execution level:
                                   Windows' installer detection elevates a 32-bit program without
                                   one whose name or version strings look like a setup or update
"""

import argparse
import fnmatch
import json
import signal
import struct
import sys
import types
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    # python3 on the PATH may be another interpreter than the system's (pyenv, a virtual
    # environment). Debian's python3-pefile is pure Python, in the system's package folder.
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import pefile
    except ImportError:
        print("pecheck.py needs pefile: install python3-pefile (scripts/deps.sh)", file=sys.stderr)
        sys.exit(2)

# Our short names, the ones the static checks print and match.
MACHINES = {0x14C: "i386", 0x8664: "amd64", 0xAA64: "arm64", 0x1C4: "armnt"}
SUBSYSTEMS = {1: "native", 2: "gui", 3: "console", 9: "wince", 10: "efi_application"}

# pefile's IMAGE_DLLCHARACTERISTICS_ flags without the prefix (the IMAGE_LIBRARY_ ones are reserved).
DLL_CHARACTERISTICS = {value: name[len("IMAGE_DLLCHARACTERISTICS_"):]
                       for name, value in pefile.dll_characteristics
                       if name.startswith("IMAGE_DLLCHARACTERISTICS_")}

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

RESOURCE_TYPES = {num: name for name, num in pefile.resource_type}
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

_PARSED_DIRECTORIES = [pefile.DIRECTORY_ENTRY[name] for name in (
    "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_EXPORT", "IMAGE_DIRECTORY_ENTRY_RESOURCE",
    "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT")]
_VERSION_ATTRIBUTES = ("VS_VERSIONINFO", "VS_FIXEDFILEINFO", "FileInfo")


class PEError(Exception):
    pass


def flag_names(value, table):
    return [name for bit, name in sorted(table.items()) if value & bit]


def _text(raw):
    """A name as pefile read it (bytes of the file's single-byte text), as a str."""
    return raw.decode("latin-1")


class PEFile:
    """A parsed PE image: pefile's reading of the file's bytes, in the shapes the checks use."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        try:
            self.pe = pefile.PE(data=self.data, fast_load=True)
            self.pe.parse_data_directories(directories=_PARSED_DIRECTORIES)
        except pefile.PEFormatError as e:
            raise PEError(e.value) from None
        self._read_headers()
        self._check_complete()
        self.imports = self._imports("DIRECTORY_ENTRY_IMPORT")
        self.delay_imports = self._imports("DIRECTORY_ENTRY_DELAY_IMPORT")
        self.exports = [_text(s.name) for s in getattr(getattr(self.pe, "DIRECTORY_ENTRY_EXPORT", None), "symbols", [])
                        if s.name is not None]
        self.resources = self._resources()

    # -- headers -------------------------------------------------------------------------
    def _read_headers(self):
        fh, opt = self.pe.FILE_HEADER, self.pe.OPTIONAL_HEADER
        self.machine, self.timestamp = fh.Machine, fh.TimeDateStamp
        self.symbol_table, self.symbol_count = fh.PointerToSymbolTable, fh.NumberOfSymbols
        self.characteristics = fh.Characteristics
        self.magic = opt.Magic
        self.is_64 = self.magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
        self.image_base = opt.ImageBase
        self.major_os, self.minor_os = opt.MajorOperatingSystemVersion, opt.MinorOperatingSystemVersion
        self.major_subsystem, self.minor_subsystem = opt.MajorSubsystemVersion, opt.MinorSubsystemVersion
        self.size_of_headers = opt.SizeOfHeaders
        self.subsystem, self.dll_characteristics = opt.Subsystem, opt.DllCharacteristics
        self.directories = [(d.VirtualAddress, d.Size) for d in opt.DATA_DIRECTORY[:16]]
        while len(self.directories) < 16:
            self.directories.append((0, 0))
        self.sections = []
        for s in self.pe.sections:
            name = _text(s.Name.rstrip(b"\0"))
            self.sections.append({
                "name": name,
                "full_name": self._long_section_name(name),
                "virtual_address": s.VirtualAddress,
                "virtual_size": s.Misc_VirtualSize,
                "raw_pointer": s.PointerToRawData,
                "raw_size": s.SizeOfRawData,
                "characteristics": s.Characteristics,
                "flags": flag_names(s.Characteristics, SECTION_FLAGS),
            })

    def _check_complete(self):
        # pefile reads around what it cannot read and notes it among its warnings; a file cut
        # short or a directory it could not read would otherwise look like one without imports
        # or resources.
        for s in self.sections:
            if s["raw_size"] and s["raw_pointer"] + s["raw_size"] > len(self.data):
                raise PEError("section %s runs past the end of the file" % s["name"])
        # (An import table may end at its first descriptor: pefile keeps nothing for it.)
        for index, what, attribute, descriptor in ((DIR_IMPORT, "import", "DIRECTORY_ENTRY_IMPORT", 20),
                                                   (DIR_EXPORT, "export", "DIRECTORY_ENTRY_EXPORT", 0),
                                                   (DIR_RESOURCE, "resource", "DIRECTORY_ENTRY_RESOURCE", 0),
                                                   (DIR_DELAY_IMPORT, "delay import", "DIRECTORY_ENTRY_DELAY_IMPORT", 32)):
            rva, size = self.directory(index)
            if rva and size and not hasattr(self.pe, attribute):
                try:
                    if descriptor and self.pe.get_data(rva, descriptor) == bytes(descriptor):
                        continue
                except pefile.PEFormatError:
                    pass
                warnings = self.pe.get_warnings()
                raise PEError("cannot read the %s directory at RVA 0x%x%s"
                              % (what, rva, " (%s)" % warnings[-1] if warnings else ""))

    def _long_section_name(self, name):
        # A name longer than eight characters ("/4") lives in the symbol table's string table,
        # which pefile does not read.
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

    # -- imports -------------------------------------------------------------------------
    def _imports(self, attribute):
        result = {}
        for entry in getattr(self.pe, attribute, []):
            names = result.setdefault(_text(entry.dll), [])
            for imp in entry.imports:
                # pefile looks up names for some ordinals; the file itself names only the number.
                names.append("#%d" % imp.ordinal if imp.import_by_ordinal else _text(imp.name))
        return result

    # -- resources -----------------------------------------------------------------------
    @staticmethod
    def _res_key(entry):
        return entry.id if entry.name is None else entry.name.decode("utf-8")

    def _resources(self):
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        result = []
        for t in root.entries if root else []:
            rtype = self._res_key(t)
            for i in getattr(t, "directory", None) and t.directory.entries or []:
                for leaf in getattr(i, "directory", None) and i.directory.entries or []:
                    if not hasattr(leaf, "data"):
                        continue
                    result.append({
                        "type": rtype,
                        "type_name": RESOURCE_TYPES.get(rtype, rtype) if isinstance(rtype, int) else rtype,
                        "id": self._res_key(i),
                        "lang": self._res_key(leaf),
                        "size": leaf.data.struct.Size,
                        "codepage": leaf.data.struct.CodePage,
                        "rva": leaf.data.struct.OffsetToData,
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
        raw = self.pe.get_data(entry["rva"], entry["size"])
        if len(raw) != entry["size"]:
            raise PEError("resource data at RVA 0x%x runs past its section" % entry["rva"])
        return raw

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
            # pefile's own table keeps one language per id: each block is read on its own.
            block = {}
            pefile.parse_strings(self.resource_bytes(entry), (entry["id"] - 1) * 16, block)
            table.extend({"id": sid, "lang": entry["lang"], "text": text} for sid, text in sorted(block.items()))
        table.sort(key=lambda s: (s["id"], s["lang"]))
        return table

    def _parse_version(self, where):
        """pefile's reading of one version resource (it keeps its readings in lists on the PE)."""
        saved = {a: getattr(self.pe, a) for a in _VERSION_ATTRIBUTES if hasattr(self.pe, a)}
        for a in saved:
            delattr(self.pe, a)
        try:
            self.pe.parse_version_information(where)
            return tuple(getattr(self.pe, a, [None])[0] for a in _VERSION_ATTRIBUTES)
        finally:
            for a in _VERSION_ATTRIBUTES:
                if hasattr(self.pe, a):
                    delattr(self.pe, a)
            for a, v in saved.items():
                setattr(self.pe, a, v)

    def _translations(self, var):
        # pefile keeps only the last language and code page pair: every pair, from the value
        # that follows the key "Translation" (aligned to four bytes).
        at = (var.get_file_offset() + var.sizeof() + 2 * (len("Translation") + 1) + 3) & ~3
        words = struct.unpack_from("<%dH" % (var.ValueLength // 2), self.data, at)
        return ["%04x%04x" % (words[i], words[i + 1]) for i in range(0, len(words) - 1, 2)]

    def version_info(self, lang=None):
        """The first RT_VERSION resource: fixed numbers and every StringFileInfo table."""
        found = self.find_resources(16, lang=lang)
        if not found:
            return None
        head, fixed, file_info = self._parse_version(types.SimpleNamespace(OffsetToData=found[0]["rva"], Size=found[0]["size"]))
        if head is None:
            raise PEError("not a version resource")
        info = {"lang": found[0]["lang"], "strings": {}}

        def version(ms, ls):
            return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if head.ValueLength >= 52 and fixed is not None:
            info["file_version"] = version(fixed.FileVersionMS, fixed.FileVersionLS)
            info["product_version"] = version(fixed.ProductVersionMS, fixed.ProductVersionLS)
        for block in file_info or []:
            tables = getattr(block, "StringTable", [])
            if tables and tables[-1].get_file_offset() + tables[-1].Length + 3 < block.get_file_offset() + block.Length:
                # pefile stops after the first table when the next one starts further from the
                # resource's start than the block is long.
                raise PEError("StringFileInfo holds more string tables than pefile read (%s)"
                              % ", ".join(t.LangID.decode("utf-8") for t in tables))
            for table in tables:
                strings = info["strings"].setdefault(table.LangID.decode("utf-8"), {})
                for key, value in table.entries.items():
                    strings[key.decode("utf-8")] = value.decode("utf-8")
            for var in getattr(block, "Var", [])[:1]:
                if b"Translation" in getattr(var, "entry", {}):
                    info["translations"] = self._translations(var)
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


def elevation_requests(pe):
    """What the program's manifest asks Windows for beyond its caller's token, one text each.

    Windows takes a program's manifest from RT_MANIFEST 1 (in each of its languages)."""
    found = []
    for entry in pe.find_resources(24, 1):
        try:
            doc = ET.fromstring(pe.resource_bytes(entry))
        except ET.ParseError as e:
            # Windows refuses to start a program whose manifest it cannot parse.
            found.append("manifest (language 0x%04x) does not parse: %s" % (entry["lang"], e))
            continue
        for el in doc.iter():
            if not isinstance(el.tag, str) or el.tag.split("}")[-1] != "requestedExecutionLevel":
                continue
            level, ui_access = el.get("level"), el.get("uiAccess", "false")
            if level != "asInvoker":
                found.append("manifest asks for %s, more than asInvoker" % (level or "an unnamed execution level"))
            if ui_access.lower() != "false":
                found.append("manifest asks for uiAccess=%s" % ui_access)
    return found


def requests_level(pe):
    """Whether every language of RT_MANIFEST 1 names a requestedExecutionLevel (none: False)."""
    entries = pe.find_resources(24, 1)
    if not entries:
        return False
    for entry in entries:
        try:
            doc = ET.fromstring(pe.resource_bytes(entry))
        except ET.ParseError:
            return False
        if not any(isinstance(el.tag, str) and el.tag.split("}")[-1] == "requestedExecutionLevel"
                   and el.get("level") for el in doc.iter()):
            return False
    return True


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
    if args.as_invoker:
        failures.extend(elevation_requests(pe))
    if args.requests_level and not requests_level(pe):
        failures.append("manifest requests no execution level")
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
    p.add_argument("--as-invoker", action="store_true")
    p.add_argument("--requests-level", action="store_true")
    args = parser.parse_args(argv)

    try:
        pe = PEFile(args.file)
    except (OSError, PEError) as e:
        print("FAIL %s: %s" % (args.file, e))
        return 2

    try:
        return run_command(pe, args)
    except PEError as e:
        print("FAIL %s: %s" % (args.file, e))
        return 2


def run_command(pe, args):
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
