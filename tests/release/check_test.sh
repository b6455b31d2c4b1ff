#!/usr/bin/env bash
# The release command's check mode on the sample download folder, and on copies of it with one
# fault each, made here: every fault must be named with its file and reason, and fail the check.
# Then the archives that the tools a vendor uses make (tests/ziplib/make_tool_archives.py), three
# at a time as main.zip, upgrade.zip and data.zip: each must meet the verdict of the installer's
# zip library.
#   check_test.sh SAMPLE_FOLDER SETUP_EXE PAYLOAD_SOURCES WORK BUILD PASSWORD TOOL_ARCHIVES
# BUILD: the release command's build folder (its check is built there once).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sample=$1 setup=$2 payload=$3 work=$4 build=$5 password=$6 tools=$7

rm -rf "$work"
mkdir -p "$work"
export LC_ALL=C.UTF-8

# Faults, each applied to a fresh copy of the sample folder (the working directory).
aes_main() { rm main.zip; (cd "$payload/main" && 7z a -tzip -mem=AES256 "-p$password" "$OLDPWD/main.zip" . >/dev/null); }
wrong_password_upgrade() { rm upgrade.zip; (cd "$payload/upgrade" && zip -q -X -P "${password}x" "$OLDPWD/upgrade.zip" *); }
new_upgrade() {
  rm upgrade.zip
  mkdir new && printf 'Versie 1.2\r\n' >new/LEESMIJ.TXT
  (cd new && zip -q -X -P "$password" ../upgrade.zip LEESMIJ.TXT)
  rm -r new
}
traversal_data() {
  python3 -c 'import sys, zipfile
with zipfile.ZipFile("data.zip", "w") as z:
    z.writestr("GLOBAL/WINKEL.DAT", b"shop\n")
    z.writestr("../KLANTEN.DAT", b"outside\n")'
}
long_name_main() {
  python3 -c 'import sys, zipfile
with zipfile.ZipFile("main.zip", "w") as z:
    z.writestr("LEESMIJ.TXT", b"read me\n")
    z.writestr("n" * 252 + ".txt", b"long\n")'
}
# 130 letters of two bytes each: too long for a POSIX name, within Windows' 255 characters.
wide_name_main() {
  python3 -c 'import zipfile
with zipfile.ZipFile("main.zip", "w") as z:
    z.writestr("\u00e9" * 130 + ".txt", b"wide\n")'
}
# A name that a Unix system takes and Windows cannot hold.
wildcard_data() {
  python3 -c 'import zipfile
with zipfile.ZipFile("data.zip", "w") as z:
    z.writestr("GLOBAL/WINKEL.DAT", b"shop\n")
    z.writestr("GLOBAL/WINKEL?.DAT", b"which?\n")'
}
# As Info-ZIP zip stores a UTF-8 name where it cannot switch to a UTF-8 locale of its own (an
# empty LOCPATH hides the machine's): unmarked.
unmarked_utf8_data() {
  rm data.zip
  mkdir d && printf 'shop\n' >"d/Café.DBF"
  (cd d && LOCPATH="$PWD" zip -q -X ../data.zip *)
  rm -r d
}
# Names that the installer reads as written: marked by the UTF-8 flag (zipfile sets it), by an
# Info-ZIP Unicode path field, or stored in an OEM code page (0x82 is e acute, 0x83 a circumflex).
marked_names_data() {
  python3 -c 'import struct, zipfile, zlib
raw, name = b"P\x83te.DBF", "Pâte.DBF".encode()
field = struct.pack("<HHBI", 0x7075, 5 + len(name), 1, zlib.crc32(raw)) + name
with zipfile.ZipFile("data.zip", "w") as z:
    z.writestr("GLOBAL/WINKEL.DAT", b"shop\n")
    z.writestr("Café.DBF", b"flag\n")
    unicode = zipfile.ZipInfo("PXte.DBF")
    unicode.extra = field
    z.writestr(unicode, b"field\n")
    z.writestr("CafX.DBF", b"oem\n")
with open("data.zip", "rb") as f:
    data = f.read().replace(b"PXte.DBF", raw).replace(b"CafX.DBF", b"Caf\x82.DBF")
with open("data.zip", "wb") as f:
    f.write(data)'
}
replaced_library() { printf 'patched' >>DelZip179.dll; }
missing_data() { rm data.zip; }
no_change() { :; }

# case | fault | --setup | expected exit status | lines the output must hold ("|" between them;
# "!" before what no line may hold)
cases=(
  "sample folder|no_change|$setup|0|DelZip179.dll: ok|main.zip: ok, 2 entries|upgrade.zip: ok|data.zip: ok, 4 entries|no problems"
  "upgrade.zip replaced months later|new_upgrade|$setup|0|upgrade.zip: ok, 1 entry|no problems"
  "AES archive|aes_main|$setup|1|main.zip: PROBLEM: Entry \"LEESMIJ.TXT\" is encrypted with AES|upgrade.zip: ok|1 problem"
  "wrong password|wrong_password_upgrade|$setup|1|upgrade.zip: PROBLEM: Wrong password for entry \"LEESMIJ.TXT\"|main.zip: ok"
  "traversal name|traversal_data|$setup|1|data.zip: PROBLEM: Entry \"../KLANTEN.DAT\" refused"
  "name too long for Windows|long_name_main|$setup|1|main.zip: PROBLEM: Entry \"nnnn|longer than the 255 characters that Windows allows"
  "long name that Windows takes|wide_name_main|$setup|0|main.zip: ok, 1 entry"
  "name that Windows cannot hold|wildcard_data|$setup|1|data.zip: PROBLEM: Entry \"GLOBAL/WINKEL?.DAT\" refused: it contains a character that Windows does not allow"
  "UTF-8 name stored unmarked|unmarked_utf8_data|$setup|1|data.zip: PROBLEM: Entry \"Café.DBF\" is stored in UTF-8 without the UTF-8 flag|reads it as \"Caf├®.DBF\""
  "marked names and an OEM name|marked_names_data|$setup|0|data.zip: ok, 4 entries|data.zip: note: |reads it as \"Café.DBF\"|!Pâte|!├"
  "replaced library|replaced_library|$setup|1|DelZip179.dll: PROBLEM: its SHA-256 is |Setup.exe pins |main.zip: ok"
  "missing archive|missing_data|$setup|1|data.zip: PROBLEM: missing"
  "not an installer|no_change|$sample/DelZip179.dll|1|Setup.exe: PROBLEM: |holds no installer settings"
)

failed=0
n=0
# The outcome of one case: its problems (the array), and the check's output when there are any.
report() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $1"
  else
    failed=1
    echo "FAILED: $1"
    printf '  %s\n' "${problems[@]}"
    sed 's/^/  | /' <<<"$output"
  fi
}
for row in "${cases[@]}"; do
  IFS='|' read -r -a field <<<"$row"
  name=${field[0]} fault=${field[1]} setup_exe=${field[2]} expected=${field[3]}
  n=$((n + 1))
  folder="$work/$n"
  cp -r "$sample" "$folder"
  (cd "$folder" && "$fault")
  set +e
  output=$(bash "$root/tools/release.sh" --check "$folder" --setup "$setup_exe" --build "$build" 2>&1)
  status=$?
  set -e
  problems=()
  [ "$status" = "$expected" ] || problems+=("exit status $status, expected $expected")
  for want in "${field[@]:4}"; do
    if [ "${want:0:1}" = "!" ]; then
      ! grep -qF -- "${want:1}" <<<"$output" || problems+=("a line with: ${want:1}")
    else
      grep -qF -- "$want" <<<"$output" || problems+=("no line with: $want")
    fi
  done
  report "$name"
done

# archive | verdict ("same" or "refused: TEXT") | why, from the tools' table
mapfile -t table <"$tools/table.tsv"
slots=(main upgrade data)
for ((first = 0; first < ${#table[@]}; first += 3)); do
  n=$((n + 1))
  folder="$work/$n"
  cp -r "$sample" "$folder"
  group=("${table[@]:first:3}")
  for i in "${!group[@]}"; do
    IFS=$'\t' read -r archive verdict why <<<"${group[$i]}"
    cp "$tools/archives/$archive" "$folder/${slots[$i]}.zip"
  done
  set +e
  output=$(bash "$root/tools/release.sh" --check "$folder" --setup "$setup" --build "$build" 2>&1)
  status=$?
  set -e
  expected=0
  problems=()
  for i in "${!group[@]}"; do
    IFS=$'\t' read -r archive verdict why <<<"${group[$i]}"
    slot=${slots[$i]}.zip
    # Names stored as UTF-8 without their flag are the check's own problem: the library takes them.
    others=$(grep -F -- "$slot: PROBLEM: " <<<"$output" | grep -vF "without the UTF-8 flag" || true)
    if [ "$verdict" = same ]; then
      if grep -qF -- "$slot: PROBLEM: " <<<"$output"; then
        expected=1
      else
        grep -qF -- "$slot: ok" <<<"$output" || problems+=("$archive ($why) as $slot: no line with: $slot: ok")
      fi
      [ -z "$others" ] || problems+=("$archive ($why) as $slot: $others")
    else
      expected=1
      grep -F -- "$slot: PROBLEM: " <<<"$output" | grep -qF -- "${verdict#refused: }" ||
        problems+=("$archive ($why) as $slot: no problem naming ${verdict#refused: }")
    fi
  done
  [ "$status" = "$expected" ] || problems+=("exit status $status, expected $expected")
  report "tool archives $(printf '%s\n' "${group[@]}" | cut -f1 | paste -sd' ')"
done
exit $failed
