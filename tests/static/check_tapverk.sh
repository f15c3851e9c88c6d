#!/bin/bash
# Both builds of tapverk.exe (the shipped i686 one and its x86_64 twin): a GUI program for the
# right processor that needs nothing but Windows' own DLLs; its manifest; the string table with
# every user-visible text, in Japanese only; icon 128 with its four 32-bit images; and the
# payload resources 300 to 304 of type "FILE" in language 1041, each holding the file the
# build was configured with (the other processor's tree supplies its half).
# Usage: check_tapverk.sh <build-root holding win32/ and win64/>
set -uo pipefail
root=${1:?usage: $0 <build-root>}
here=$(cd "$(dirname "$0")" && pwd)
rc=0
for tree in win32:i386 win64:amd64; do
  exe="$root/${tree%%:*}/updater/tapverk.exe"
  if [ ! -f "$exe" ]; then
    echo "FAIL $exe: not built"
    rc=1
    continue
  fi
  python3 "$here/pecheck.py" check "$exe" --exe --machine "${tree##*:}" --subsystem gui \
    --system-imports-only --forbid-import 'libstdc++*.dll' --forbid-import 'libgcc_s_*.dll' \
    --forbid-import 'libwinpthread*.dll' --forbid-import 'veltcom.dll' \
    --resource RT_MANIFEST:1 --resource RT_GROUP_ICON:128 \
    --resource FILE:300:0x411 --resource FILE:301:0x411 --resource FILE:302:0x411 \
    --resource FILE:303:0x411 --resource FILE:304:0x411 || rc=1
  PYTHONPATH="$here" python3 - "$exe" "$root/${tree%%:*}/updater/payload.rc" <<'PY' || rc=1
import os, re, struct, sys, tempfile
import xml.etree.ElementTree as ET
from pecheck import PEFile

exe, payload_rc = sys.argv[1], sys.argv[2]
pe = PEFile(exe)
bad = []

# Every text the user can see, exactly.
TEXTS = {
    132: "Quillmore",
    133: "System Interface Device - 0021へのアクセスに失敗しました。\n\n"
         "System Interface Device - 0021が有効になっていることを確認してください。",
    134: "ACアダプターを接続してください。",
    135: "アプリケーションの起動に失敗しました。",
    136: "この機種はサポートしていません。",
    137: "現在のOSでは使用できません。",
    138: "セットアップユーティリティで「フラットパッド」が無効に設定されています。",
    139: "タッチパッドのデバイスが見つかりません。",
    140: "タッチパッドが無効に設定されています。",
    141: "ファームウェアのアップデートは必要ありません。",
    142: "バッテリーパックを装着してください。",
    143: "Veltrano SMBus Driverが無効に設定されています。",
    144: "別のユーザーが実行中です。",
    145: "「管理者として実行」を選択しないでください。",
    146: "管理者権限で実行してください。",
    # Not a message: the reason Windows lists for the shutdown the window holds up.
    147: "タッチパッドのファームウェアをアップデート中です。パソコンの電源を切ったり、再起動したりしないでください。",
    148: "タッチパッドのファームウェアのアップデートがまだ実行中です。終了するまでお待ちになってから、もう一度起動してください。",
    # The update has ended and Windows must be restarted (a restart that did not start).
    149: "ファームウェアのアップデートが終了しました。Windowsを再起動してください。",
}
strings = pe.strings()
for sid, text in TEXTS.items():
    found = [s for s in strings if s["id"] == sid]
    if [(s["lang"], s["text"]) for s in found] != [(0x411, text)]:
        bad.append("string %d: %r" % (sid, [(hex(s["lang"]), s["text"]) for s in found]))
extra = sorted({s["id"] for s in strings} - set(TEXTS))
if extra:
    bad.append("strings other than those listed: %s" % extra)

# The restart's command line, as the interpreter gets it: /D keeps the AutoRun commands of the
# registry from running first (one that changes folder would move the search for shutdown out of
# the system folder). Wine's cmd runs no AutoRun, so no whole run can see the difference.
with open(exe, "rb") as f:
    image = f.read()
if "/D /C shutdown /r /f /t 0\0".encode("utf-16-le") not in image:
    bad.append("the restart's command line \"/D /C shutdown /r /f /t 0\" is not in the program")

# The manifest: asInvoker without UI access, per-monitor DPI awareness, common controls 6,
# Windows 7, 8, 8.1 and 10.
text = pe.manifest() or ""
try:
    doc = ET.fromstring(text)
except ET.ParseError as e:
    doc = None
    bad.append("manifest does not parse: %s" % e)
if doc is not None:
    def all_named(local):
        return [el for el in doc.iter() if el.tag.split("}")[-1] == local]
    levels = [(el.get("level"), el.get("uiAccess")) for el in all_named("requestedExecutionLevel")]
    if levels != [("asInvoker", "false")]:
        bad.append("manifest execution level: %s" % levels)
    dpi = [(el.text or "").strip() for el in all_named("dpiAware")]
    if dpi != ["True/PM"]:
        bad.append("manifest dpiAware: %s" % dpi)
    deps = [(el.get("name"), el.get("version"), el.get("publicKeyToken"))
            for el in all_named("assemblyIdentity")
            if el.get("name") == "Microsoft.Windows.Common-Controls"]
    if deps != [("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df")]:
        bad.append("manifest common controls: %s" % deps)
    oses = sorted(el.get("Id", "").lower() for el in all_named("supportedOS"))
    want = sorted(["{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                   "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
    if oses != want:
        bad.append("manifest supportedOS: %s" % oses)

# Icon 128: 64, 48, 32 and 16 pixels, each a 32-bit image.
groups = pe.find_resources(14, 128)
if len(groups) != 1:
    bad.append("icon group 128: %d found" % len(groups))
else:
    raw = pe.resource_bytes(groups[0])
    _, kind, count = struct.unpack_from("<HHH", raw, 0)
    sizes = []
    for i in range(count):
        w, h, _, _, _, bits, size, iid = struct.unpack_from("<BBBBHHIH", raw, 6 + 14 * i)
        images = pe.find_resources(3, iid)
        if len(images) != 1:
            bad.append("icon image %d missing" % iid)
            continue
        img = pe.resource_bytes(images[0])
        hdr_size, bw, bh, _, bpp = struct.unpack_from("<IiiHH", img, 0)
        if hdr_size != 40 or bw != (w or 256) or bh != 2 * (h or 256) or bpp != 32 or bits != 32:
            bad.append("icon image %d: %dx%d at %d bits (entry says %d bits)" % (iid, bw, bh // 2, bpp, bits))
        sizes.append(w or 256)
    if kind != 1 or sorted(sizes) != [16, 32, 48, 64]:
        bad.append("icon group 128: type %d, sizes %s" % (kind, sizes))

# The payload: each resource is, byte for byte, the file the build embedded for it; the
# programs among them are for the processor their id stands for.
ids = {"IDR_REFLASH_X86": 300, "IDR_REFLASH_X64": 301, "IDR_FIRMWARE_IMAGE": 302,
       "IDR_INFOTOOL_X86": 303, "IDR_INFOTOOL_X64": 304}
machine = {300: "i386", 301: "amd64", 303: "i386", 304: "amd64"}
configured = {}
for line in open(payload_rc, encoding="utf-8"):
    m = re.match(r'\s*(IDR_\w+)\s+FILE\s+"(.*)"', line)
    if m:
        configured[ids[m.group(1)]] = m.group(2)
if sorted(configured) != [300, 301, 302, 303, 304]:
    bad.append("payload.rc names %s" % sorted(configured))
for rid, path in sorted(configured.items()):
    entries = pe.find_resources("FILE", rid)
    if [e["lang"] for e in entries] != [0x411]:
        bad.append("FILE %d languages: %s" % (rid, [hex(e["lang"]) for e in entries]))
        continue
    data = pe.resource_bytes(entries[0])
    if not os.path.isfile(path) or open(path, "rb").read() != data:
        bad.append("FILE %d differs from %s" % (rid, path))
    if rid in machine:
        with tempfile.NamedTemporaryFile(suffix=".exe") as f:
            f.write(data)
            f.flush()
            kind = PEFile(f.name).machine_name
        if kind != machine[rid]:
            bad.append("FILE %d is a %s program, expected %s" % (rid, kind, machine[rid]))

for b in bad:
    print("FAIL %s: %s" % (exe, b))
if not bad:
    print("ok %s: strings, manifest, icon 128, payload 300-304" % exe)
sys.exit(1 if bad else 0)
PY
done
exit $rc
