#!/usr/bin/env bash
# ./release as a user of it relies on: the source tree copied to two folders of different names
# and depths, each released there, gives the same zip byte for byte; the zip holds the two
# programs and the texts, no debug files, and SHA256SUMS that match; nothing is signed without
# a key, and with a throwaway key and self-signed certificate made here both programs carry a
# signature osslsigncode verifies against that certificate. The Linux quillmar-cli's archive
# beside the zip: the same bytes from both folders too, its entries and sums, a binary that runs,
# needs only libc and no newer glibc than docs/rescue-disk.md says (a page promising less stops
# the release). Builds the two programs and the Linux one twice (with two jobs each), so it takes
# several minutes. Not a *_test.sh: the native tree runs it once, rather than every Windows tree.
#   QM_SOURCE  the source tree
#   QM_BUILD   where to work (the native build tree); its folder release_check/ is removed when
#              every check passed, and kept to look at when one failed
. "$QM_SOURCE/tests/wine_lib.sh"

WORK="$QM_BUILD/release_check"
rm -rf "$WORK"
mkdir -p "$WORK"
for tool in git python3 openssl osslsigncode sha256sum objdump gzip i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || die "$tool is missing (qm_setup installs it)"
done

# The files of the source tree as they are now (committed or not, ignored ones left out).
epoch=$(git -C "$QM_SOURCE" log -1 --format=%ct 2>/dev/null) || {
  echo "SKIP: $QM_SOURCE is not a git checkout, so there is no commit to release" >&2
  exit 77
}
ONE="$WORK/one/quillmar"
TWO="$WORK/two/a/longer/path/src"
mkdir -p "$ONE" "$TWO"
git -C "$QM_SOURCE" ls-files -z -co --exclude-standard >"$WORK/files"
for dir in "$ONE" "$TWO"; do
  (cd "$QM_SOURCE" && tar -c --null -T "$WORK/files") | tar -x -C "$dir" ||
    die "could not copy the source tree to $dir"
done

# release DIR NAME [VAR=VALUE...]: runs ./release in DIR with the commit's time, its output in
# $WORK/NAME.log.
release() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir" && env -u QM_SIGN_KEY -u QM_SIGN_CERT SOURCE_DATE_EPOCH="$epoch" QM_JOBS=2 "$@" \
    ./release >"$WORK/$name.log" 2>&1)
}

start=$SECONDS
release "$ONE" one || die "./release failed in $ONE: $(tail -20 "$WORK/one.log")"
release "$TWO" two || die "./release failed in $TWO: $(tail -20 "$WORK/two.log")"
echo "(two release builds: $((SECONDS - start)) s)"

zips=("$ONE"/dist/Quillmar-*.zip)
[ "${#zips[@]}" = 1 ] && [ -f "${zips[0]}" ] || die "no single dist/Quillmar-*.zip in $ONE: ${zips[*]}"
ZIP=$(basename "${zips[0]}")
if cmp -s "$ONE/dist/$ZIP" "$TWO/dist/$ZIP"; then
  pass "the two folders give the same $ZIP ($(stat -c %s "$ONE/dist/$ZIP") bytes)"
else
  fail "$ZIP differs between the two folders"
  for f in app/Quillmar.exe app/Quillmar.exe.debug cli/quillmar-cli.exe cli/quillmar-cli.exe.debug; do
    cmp -s "$ONE/build-release/$f" "$TWO/build-release/$f" || fail "  build-release/$f differs"
  done
fi
grep -q 'NOT signed' "$WORK/one.log" && pass "without a key the release says it did not sign" ||
  fail "the release output does not say the programs are unsigned: $(cat "$WORK/one.log")"

# unpack NAME ZIP: the zip's entries (name, time, extra field length, one a line) in
# $WORK/NAME.list and its files in $WORK/NAME/.
unpack() {
  python3 - "$2" "$WORK/$1" >"$WORK/$1.list" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, "%04d-%02d-%02dT%02d:%02d:%02d" % i.date_time, len(i.extra))
    z.extractall(sys.argv[2])
EOF
}
unpack plain "$ONE/dist/$ZIP" || die "$ZIP does not unpack"
folder=${ZIP%.zip}
# The commit's time as the zip stores it (UTC, in two-second steps).
when=$(python3 -c 'import sys, time; t = time.gmtime(int(sys.argv[1])); print("%04d-%02d-%02dT%02d:%02d:%02d" % (t[:5] + (t[5] // 2 * 2,)))' "$epoch")
expected=$(printf "$folder/%s $when 0\n" Quillmar.exe quillmar-cli.exe README.txt cli.txt LICENSE.txt SHA256SUMS)
[ "$(cat "$WORK/plain.list")" = "$expected" ] &&
  pass "the zip holds the programs, the texts and SHA256SUMS, each with the commit's time and no extra field" ||
  fail "the zip's entries: $(diff <(echo "$expected") "$WORK/plain.list")"
(cd "$WORK/plain/$folder" && sha256sum --quiet -c SHA256SUMS >"$WORK/sums.out" 2>&1) &&
  [ "$(wc -l <"$WORK/plain/$folder/SHA256SUMS")" = 5 ] && pass "SHA256SUMS matches the five other files" ||
  fail "SHA256SUMS: $(cat "$WORK/sums.out" "$WORK/plain/$folder/SHA256SUMS")"
grep -q '^Copyright (c) 2026 Quillmar labs' "$WORK/plain/$folder/LICENSE.txt" &&
  grep -q '^MIT License' "$WORK/plain/$folder/LICENSE.txt" && pass "LICENSE.txt: MIT, Quillmar labs" ||
  fail "LICENSE.txt: $(head -3 "$WORK/plain/$folder/LICENSE.txt")"
for built in app/Quillmar.exe cli/quillmar-cli.exe; do
  exe=$(basename "$built")
  osslsigncode verify -in "$WORK/plain/$folder/$exe" >"$WORK/verify.out" 2>&1 &&
    fail "$exe of the unsigned release has a signature"
  cmp -s "$WORK/plain/$folder/$exe" "$ONE/build-release/$built" &&
    pass "$exe in the zip is the build's own, unsigned" || fail "$exe in the zip is not the one built"
done

# The Linux quillmar-cli's archive: the same bytes from both folders; its entries sorted, owned
# by root, with the commit's time and fixed modes; a gzip header without a name or a time; sums
# that match; a binary that runs and needs only glibc, no newer than the page promises.
tars=("$ONE"/dist/quillmar-cli-*-linux-x86_64.tar.gz)
[ "${#tars[@]}" = 1 ] && [ -f "${tars[0]}" ] ||
  die "no single dist/quillmar-cli-*-linux-x86_64.tar.gz in $ONE: ${tars[*]}"
TAR=$(basename "${tars[0]}")
cmp -s "$ONE/dist/$TAR" "$TWO/dist/$TAR" &&
  pass "the two folders give the same $TAR ($(stat -c %s "$ONE/dist/$TAR") bytes)" ||
  fail "$TAR differs between the two folders"
lfolder=${TAR%.tar.gz}
[ "$lfolder" = "quillmar-cli-${folder#Quillmar-}-linux-x86_64" ] &&
  pass "$TAR carries the zip's version" || fail "$TAR is not named for the version of $ZIP"
python3 - "$ONE/dist/$TAR" "$epoch" "$lfolder" >"$WORK/tar.out" <<'PY'
import sys, tarfile
path, epoch, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
head = open(path, "rb").read(10)
bad = []
if head[3] & 0x08 or int.from_bytes(head[4:8], "little") != 0:
    bad.append("the gzip header holds a name or a time")
want = [(folder, 0o755), (folder + "/LICENSE", 0o644), (folder + "/SHA256SUMS", 0o644),
        (folder + "/cli.txt", 0o644), (folder + "/quillmar-cli", 0o755),
        (folder + "/rescue-disk.txt", 0o644)]
with tarfile.open(path) as t:
    members = t.getmembers()
got = [(m.name.rstrip("/"), m.mode) for m in members]
if got != want:
    bad.append("entries %r, not %r" % (got, want))
for m in members:
    if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "", "") or m.mtime != epoch:
        bad.append("%s: owner %d:%d %r:%r, time %d" % (m.name, m.uid, m.gid, m.uname, m.gname,
                                                     m.mtime))
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
[ $? = 0 ] && pass "its entries: sorted, root's, with the commit's time and fixed modes; gzip -n" ||
  fail "$TAR: $(cat "$WORK/tar.out")"
mkdir -p "$WORK/linux"
tar -xzf "$ONE/dist/$TAR" -C "$WORK/linux" || die "$TAR does not unpack"
LINUX="$WORK/linux/$lfolder"
(cd "$LINUX" && sha256sum --quiet -c SHA256SUMS >"$WORK/sums.out" 2>&1) &&
  [ "$(wc -l <"$LINUX/SHA256SUMS")" = 4 ] && pass "its SHA256SUMS matches the four other files" ||
  fail "its SHA256SUMS: $(cat "$WORK/sums.out" "$LINUX/SHA256SUMS")"
cmp -s "$LINUX/rescue-disk.txt" "$ONE/docs/rescue-disk.md" && cmp -s "$LINUX/cli.txt" "$ONE/docs/cli.md" &&
  cmp -s "$LINUX/LICENSE" "$ONE/LICENSE" && pass "its pages and LICENSE are the tree's" ||
  fail "its pages or LICENSE differ from docs/rescue-disk.md, docs/cli.md, LICENSE"
"$LINUX/quillmar-cli" --version >"$WORK/version.out" 2>&1 &&
  grep -qx 'quillmar-cli [0-9][0-9.]*' "$WORK/version.out" &&
  pass "its quillmar-cli runs: $(cat "$WORK/version.out")" ||
  fail "its quillmar-cli --version: $(cat "$WORK/version.out")"
needed=$(objdump -p "$LINUX/quillmar-cli" | awk '$1 == "NEEDED" {print $2}' | sort | tr '\n' ' ')
[ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 " ] || [ "$needed" = "libc.so.6 " ] &&
  pass "its quillmar-cli needs only glibc: $needed" ||
  fail "its quillmar-cli needs: $needed"
promised=$(sed -n 's/.*needs \*\*glibc \([0-9][0-9.]*\)\*\* or newer.*/\1/p' "$ONE/docs/rescue-disk.md")
newest=$(objdump -T "$LINUX/quillmar-cli" | grep -o 'GLIBC_[0-9][0-9.]*' | cut -c7- | sort -uV | tail -1)
[ -n "$promised" ] && [ "$newest" = "$promised" ] &&
  pass "its quillmar-cli needs glibc $newest, as docs/rescue-disk.md says" ||
  fail "its quillmar-cli needs glibc $newest; docs/rescue-disk.md promises '$promised'"
# A page that promised an older glibc than the binary needs stops the release before it writes
# either archive (the trees are built, so this costs no build).
sed -i "s/needs \*\*glibc $promised\*\* or newer/needs **glibc 2.17** or newer/" "$TWO/docs/rescue-disk.md"
rm -rf "$TWO/dist"
if release "$TWO" old_glibc; then
  fail "./release passed with docs/rescue-disk.md promising glibc 2.17"
else
  grep -q "needs glibc $promised (for .*), newer than the 2.17" "$WORK/old_glibc.log" &&
    [ -z "$(ls "$TWO/dist" 2>/dev/null)" ] &&
    pass "a page promising an older glibc stops the release, naming the symbols; nothing written" ||
    fail "promising glibc 2.17: $(tail -3 "$WORK/old_glibc.log"; ls "$TWO/dist" 2>&1)"
fi

# One signing variable alone is refused before anything is built or written.
rm -rf "$ONE/dist"
if release "$ONE" half QM_SIGN_KEY="$WORK/none.pem"; then
  fail "./release with QM_SIGN_KEY alone succeeded"
else
  grep -q 'QM_SIGN_CERT' "$WORK/half.log" && [ ! -e "$ONE/dist/$ZIP" ] &&
    pass "QM_SIGN_KEY without QM_SIGN_CERT is refused, no zip written" ||
    fail "QM_SIGN_KEY alone: $(cat "$WORK/half.log")"
fi

# Signed with a throwaway certificate: the same tree, so nothing is built again.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillmar release test" \
  -addext extendedKeyUsage=codeSigning -keyout "$WORK/key.pem" -out "$WORK/cert.pem" \
  >"$WORK/openssl.log" 2>&1 || die "openssl could not make a certificate: $(cat "$WORK/openssl.log")"
release "$ONE" signed QM_SIGN_KEY="$WORK/key.pem" QM_SIGN_CERT="$WORK/cert.pem" ||
  die "./release with a key failed: $(tail -20 "$WORK/signed.log")"
unpack signed "$ONE/dist/$ZIP" || die "the signed $ZIP does not unpack"
for exe in Quillmar.exe quillmar-cli.exe; do
  if osslsigncode verify -CAfile "$WORK/cert.pem" -in "$WORK/signed/$folder/$exe" \
    >"$WORK/verify.out" 2>&1; then
    pass "$exe is signed, and the signature verifies against the certificate"
  else
    fail "$exe: $(grep -iE 'fail|error|signature' "$WORK/verify.out" | head -5)"
  fi
done
(cd "$WORK/signed/$folder" && sha256sum --quiet -c SHA256SUMS >"$WORK/sums.out" 2>&1) &&
  pass "SHA256SUMS of the signed release matches its signed programs" ||
  fail "SHA256SUMS of the signed release: $(cat "$WORK/sums.out")"
grep -q 'signed with.*Quillmar release test' "$WORK/signed.log" &&
  pass "the release names the certificate it signed with" ||
  fail "the signed release's output: $(cat "$WORK/signed.log")"

[ "$FAILURES" -gt 0 ] || rm -rf "$WORK"
finish "$WORK"
