#!/usr/bin/env bash
# Test fixture: the release command makes a download folder from the sample inputs, signed with a
# throw-away code-signing certificate made here; both signatures are then verified against the
# throw-away authority, and the certificate's password must appear nowhere in what was written.
# The data folder holds a name that is not ASCII, which must be stored marked as UTF-8 whatever
# the caller's locale. A second release, from a ready-made archive that the check refuses, must
# leave no folder, and its archives made from the same folders must hold the same entries.
#   make_release.sh WORK URL PROGRAM_EXE PAYLOAD_SOURCES
# WORK receives sign/ (the authority and the certificate), inputs/, out/ (the folder), out-debug/
# and build/ (the release command's builds, kept between runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1 url=$2 program=$3 payload=$4
# Not the sample password: it must reach the installer byte for byte, its own trailing space, quote
# and backslash included.
export KAL_ARCHIVE_PASSWORD='Kassa "7"\ '

rm -rf "$work/sign" "$work/inputs" "$work/out" "$work/out-debug" "$work/refused" "$work/refused-debug" "$work"/.refused.*
mkdir -p "$work/sign" "$work/inputs"
cd "$work/sign"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Kalvium test signing authority" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/O=Ormelo BVBA/CN=Ormelo BVBA test" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" -days 2 \
        -extfile signer.ext -out signer.pem 2>/dev/null
export KAL_SIGN_PASSWORD="$(openssl rand -hex 12) with spaces "
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 -passout env:KAL_SIGN_PASSWORD
rm ca.key signer.key

# The vendor's inputs: the sample program folder holds the sample program too.
cp -r "$payload/main" "$work/inputs/program"
cp "$program" "$work/inputs/program/"
cp -r "$payload/data" "$work/inputs/data"
printf 'the shop'"'"'s own data\r\n' >"$work/inputs/data/Café.DBF"
LC_ALL=C bash "$root/tools/release.sh" --program "$work/inputs/program" --upgrade "$payload/upgrade" \
     --data "$work/inputs/data" --url "$url" --out "$work/out" --pfx "$work/sign/signer.p12" --build "$work/build" \
     >"$work/release.out" 2>&1 || { cat "$work/release.out"; exit 1; }
cat "$work/release.out"

for file in Setup.exe DelZip179.dll; do
  if ! osslsigncode verify -CAfile "$work/sign/ca.pem" -in "$work/out/$file" >"$work/verify.out" 2>&1 ||
     ! grep -q "Subject: /O=Ormelo BVBA/CN=Ormelo BVBA test" "$work/verify.out"; then
    cat "$work/verify.out"
    echo "make_release: the signature of $file does not verify" >&2
    exit 1
  fi
  echo "$file: signature verified against the test authority"
done

# What Info-ZIP zip makes without a UTF-8 locale of its own (an empty LOCPATH hides the machine's).
mkdir -p "$work/inputs/unmarked"
printf 'read me\r\n' >"$work/inputs/unmarked/Café.TXT"
(cd "$work/inputs/unmarked" && LOCPATH="$PWD" zip -q -X -P "$KAL_ARCHIVE_PASSWORD" ../unmarked.zip *)
if bash "$root/tools/release.sh" --main-zip "$work/inputs/unmarked.zip" --upgrade "$payload/upgrade" \
        --data "$work/inputs/data" --url "$url" --out "$work/refused" --pfx "$work/sign/signer.p12" \
        --build "$work/build" >"$work/release-refused.out" 2>&1; then
  cat "$work/release-refused.out"
  echo "make_release: a folder whose check fails was released" >&2
  exit 1
fi
if ! grep -qF 'main.zip: PROBLEM: Entry "Café.TXT" is stored in UTF-8 without the UTF-8 flag' "$work/release-refused.out"; then
  cat "$work/release-refused.out"
  echo "make_release: the check did not name the unmarked name" >&2
  exit 1
fi
left=$(find "$work" -maxdepth 1 \( -name 'refused*' -o -name '.refused*' \))
[ -z "$left" ] || { echo "make_release: the refused release left $left" >&2; exit 1; }
echo "a folder that fails its check is not made, and nothing is left beside --out"

# Same folders, same entries: names (and their UTF-8 flag), order, times, sizes, CRCs.
python3 - "$work/out" "$work/build/refused" <<'PY'
import sys, zipfile
def entries(path):
    return [(i.filename, i.flag_bits & 0x800, i.date_time, i.file_size, i.compress_size, i.CRC, i.extra)
            for i in zipfile.ZipFile(path).infolist()]
made, again = sys.argv[1], sys.argv[2]
for archive in ("upgrade.zip", "data.zip"):
    if entries(f"{made}/{archive}") != entries(f"{again}/{archive}"):
        sys.exit(f"make_release: {archive} holds other entries when made again from the same folder")
flags = {i.filename: i.flag_bits for i in zipfile.ZipFile(f"{made}/data.zip").infolist()}
if not flags.get("Café.DBF", 0) & 0x800:
    sys.exit(f"make_release: data.zip does not hold Café.DBF marked as UTF-8: {flags}")
print("archives made twice from the same folders hold the same entries; Café.DBF is marked as UTF-8")
PY

leaks=$(grep -rlF -- "$KAL_SIGN_PASSWORD" "$work/build" "$work/out" "$work/out-debug" "$work/release.out" \
        "$work/release-refused.out" 2>/dev/null || true)
if [ -n "$leaks" ]; then
  echo "make_release: the certificate's password was written to: $leaks" >&2
  exit 1
fi
echo "the certificate's password appears in no file of the build or the release"
