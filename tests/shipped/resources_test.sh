#!/usr/bin/env bash
# Every program we ship looks like a Windows program: read back from the built files, each
# carries the manifest (asInvoker, the supported Windows versions, long paths), a version record
# whose version is the one quillmar-cli --version prints, the copyright of LICENSE and its own
# file name, Quillmar's icon as tools/make-assets draws it, and no link time in its header.
# Reads files only, apart from one run of quillmar-cli.exe --version: cheap also where 32-bit
# programs start through an emulator.
#   QM_BUILD   the Windows build tree
#   QM_SOURCE  the source tree
. "$QM_SOURCE/tests/wine_lib.sh"

# Program in the build tree.
PROGRAMS=(app/Quillmar.exe cli/quillmar-cli.exe QuillmarDesigner.exe
  tools/quillmar-theme/quillmar-theme.exe)

WORK="$QM_BUILD/shipped/resources"
rm -rf "$WORK"
mkdir -p "$WORK"
PY=/usr/bin/python3
"$PY" -c 'import pefile' 2>/dev/null || die "Debian's python3-pefile is missing (qm_setup installs it)"

# The version quillmar-cli prints, in the prefix this script makes.
use_wine "$QM_BUILD/cli/quillmar-cli.exe" "$WORK/prefix"
boot_wine
rc=0
(cd "$WORK" && timeout 900 "$QM_WINE" "$QM_BUILD/cli/quillmar-cli.exe" --version \
  >"$WORK/version.out" 2>"$WORK/version.err" </dev/null) || rc=$?
printed=$(tr -d '\r' <"$WORK/version.out")
[ "$rc" = 0 ] && [[ $printed =~ ^quillmar-cli\ [0-9]+\.[0-9]{2}(\.[0-9]+)?$ ]] ||
  die "quillmar-cli.exe --version: exit status $rc, printed '$printed' $(head -3 "$WORK/version.err")"
pass "quillmar-cli.exe --version prints '$printed'"
copyright=$(grep -m1 '^Copyright' "$QM_SOURCE/LICENSE") || die "LICENSE has no Copyright line"

exes=()
for p in "${PROGRAMS[@]}"; do exes+=("$QM_BUILD/$p"); done
"$PY" - "${printed#quillmar-cli }" "$copyright" "$QM_BUILD/assets/quillmar.ico" "${exes[@]}" \
  >"$WORK/checks.out" 2>&1 <<'EOF'
import os, struct, sys
import xml.etree.ElementTree as ET
import pefile

text, copyright, ico_path, exes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
# "1.00" is 1.0.0, "1.02.3" is 1.2.3: the four numbers of the version record and the manifest.
parts = [int(p) for p in text.split(".")] + [0]
numbers = (parts[0], parts[1], parts[2] if len(parts) > 3 else 0, 0)

ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SUPPORTED = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

failures = 0
def check(ok, what):
    global failures
    print(("ok: " if ok else "FAIL: ") + what)
    failures += 0 if ok else 1

# The icon file's images, as the resource compiler stores them: one RT_ICON each.
ico = open(ico_path, "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
ico_images = set()
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    ico_images.add(ico[offset:offset + size])

def resources(pe, kind):
    """{id: bytes} of every resource of one kind."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            for lang in item.directory.entries:
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                found[item.id] = pe.get_data(rva, size)
    return found

for path in exes:
    name = os.path.basename(path)
    if not os.path.isfile(path):
        check(False, f"{name} is not built")
        continue
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.TimeDateStamp == 0,
          f"{name}: no link time in the PE header (found {pe.FILE_HEADER.TimeDateStamp})")

    manifests = resources(pe, RT_MANIFEST)
    if 1 not in manifests:
        check(False, f"{name}: no manifest resource with ID 1 (the one Windows reads at start)")
    else:
        root = ET.fromstring(manifests[1])
        levels = [e.attrib for e in root.iter(ASM3 + "requestedExecutionLevel")]
        check(levels == [{"level": "asInvoker", "uiAccess": "false"}],
              f"{name}: runs asInvoker, never elevated nor virtualised ({levels})")
        ids = {e.get("Id") for e in root.iter(COMPAT + "supportedOS")}
        check(ids == set(SUPPORTED), f"{name}: declares "
              + ", ".join(v for k, v in SUPPORTED.items() if k in ids)
              + "".join(f"; missing {v}" for k, v in SUPPORTED.items() if k not in ids)
              + "".join(f"; unknown {i}" for i in ids - set(SUPPORTED)))
        aware = [e.text for a in root.findall(ASM3 + "application")
                 for s in a.findall(ASM3 + "windowsSettings")
                 for e in s.findall(SETTINGS + "longPathAware")]
        check(aware == ["true"], f"{name}: longPathAware in the 2016 WindowsSettings ({aware})")
        ident = root.find(ASM1 + "assemblyIdentity")
        version = ident.get("version") if ident is not None else None
        check(version == ".".join(map(str, numbers)),
              f"{name}: manifest version {version} for {text}")

    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        check(False, f"{name}: no version record")
    else:
        fixed = pe.VS_FIXEDFILEINFO[0]
        file_numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                        fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF)
        product_numbers = (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                           fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF)
        check(file_numbers == numbers and product_numbers == numbers,
              f"{name}: version numbers {file_numbers}, {product_numbers} for {text}")
        strings = {}
        for info in pe.FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        want = {"ProductName": "Quillmar", "ProductVersion": text, "FileVersion": text,
                "LegalCopyright": copyright, "OriginalFilename": name}
        got = {k: strings.get(k) for k in want}
        check(got == want, f"{name}: version record {got}")
        check(len(strings.get("FileDescription", "")) > 0,
              f"{name}: FileDescription '{strings.get('FileDescription', '')}'")

    groups = resources(pe, RT_GROUP_ICON)
    icons = resources(pe, RT_ICON)
    if not groups:
        check(False, f"{name}: no icon")
    else:
        # Explorer shows the group with the lowest ID; its entries name RT_ICON resources.
        group = groups[min(groups)]
        n = struct.unpack_from("<H", group, 4)[0]
        images = {icons.get(struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]) for i in range(n)}
        check(images == ico_images,
              f"{name}: its icon is Quillmar's ({len(images)} images, {len(ico_images)} in quillmar.ico)")

sys.exit(1 if failures else 0)
EOF
rc=$?
cat "$WORK/checks.out"
[ "$rc" = 0 ] || FAILURES=$((FAILURES + 1))
finish "$WORK"
