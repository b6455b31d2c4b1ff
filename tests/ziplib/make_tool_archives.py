#!/usr/bin/env python3
"""Makes archives as a vendor makes them, with the tools at hand: Info-ZIP zip, 7-Zip (7zz),
bsdtar, Python's zipfile and the JDK's jar, each in the ways it offers (stored and deflated,
traditional encryption, Zip64, written to a pipe, with and without "./", marked UTF-8 names, runs
of zeros that end just past the zip library's buffer, bytes in front), and extracts each one that
the library must unpack with Info-ZIP unzip, whose files are what the library must write.

    make_tool_archives.py OUT PASSWORD

OUT/archives/     the archives, and nothing else (a seed corpus for the archive fuzz target)
OUT/expected/NAME/ what unzip extracts from archives/NAME; for jar's archives what Python's
                  zipfile extracts, as unzip 6.0 reads the UTF-8 names of an entry made on DOS
                  in code page 437, its UTF-8 flag notwithstanding (where Python, 7-Zip and
                  bsdtar read UTF-8)
OUT/table.tsv     one row per archive: NAME, then "same" (the library writes what unzip wrote) or
                  "refused: TEXT" (the library refuses it, naming its method, before writing),
                  then why the row is there
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

out = os.path.abspath(sys.argv[1])
password = sys.argv[2]
archives = os.path.join(out, "archives")
files = os.path.join(out, "files")      # a small tree: text, binary, an empty file and folder, accented names
zeros = os.path.join(out, "zeros")      # runs of zeros of 256 KiB + 56 and 512 KiB + 112 bytes
locales = os.path.join(out, "locale")
env = dict(os.environ, LC_ALL="C.UTF-8")
# Info-ZIP zip 3.0 marks a name as UTF-8 only in the locale en_US.UTF-8, which it is given here.
zip_env = dict(env, LC_ALL="en_US.UTF-8", LOCPATH=locales)
rows = []


def run(*cmd, cwd, environment=env, stdout=subprocess.DEVNULL):
    subprocess.run(cmd, cwd=cwd, env=environment, check=True, stdout=stdout)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_trees():
    rnd = random.Random(28)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(500)]
    write(f"{files}/LEESMIJ.TXT", b"Lees mij eerst.\r\n")
    write(f"{files}/empty.txt", b"")
    write(f"{files}/DATA/KLANTEN.DAT", b" ".join(rnd.choice(words) for _ in range(6000)))
    write(f"{files}/DATA/FOTO/a.jpg", rnd.randbytes(5000))
    write(f"{files}/Caf\u00e9 na\u00efve/Cr\u00e8me br\u00fbl\u00e9e.txt", "Cr\u00e8me br\u00fbl\u00e9e\n".encode())
    os.makedirs(f"{files}/ARTIKELS/leeg", exist_ok=True)
    write(f"{zeros}/LEEG.DBF", bytes(256 * 1024 + 56))
    write(f"{zeros}/LEEG2.DBF", bytes(512 * 1024 + 112))


def row(name, verdict, why):
    rows.append((name, verdict, why))


def same(name, why):
    row(name, "same", why)


def refused(name, method, why):
    row(name, "refused: " + method, why)


def target(name):
    return os.path.join(archives, name)


def piped(name, cmd, cwd, environment=env):
    with open(target(name), "wb") as f:
        run(*cmd, cwd=cwd, environment=environment, stdout=f)


def info_zip():
    def zip_(name, tree, *options):
        run("zip", "-q", "-r", "-X", *options, target(name), ".", cwd=tree, environment=zip_env)

    zip_("zip.zip", files), same("zip.zip", "deflated, UTF-8 names marked")
    zip_("zip-stored.zip", files, "-0"), same("zip-stored.zip", "stored")
    zip_("zip-zipcrypto.zip", files, "-P", password), same("zip-zipcrypto.zip", "traditional encryption")
    zip_("zip-stored-zipcrypto.zip", files, "-0", "-P", password)
    same("zip-stored-zipcrypto.zip", "stored and encrypted")
    zip_("zip-zip64.zip", files, "-fz"), same("zip-zip64.zip", "Zip64 forced (-fz)")
    zip_("zip-no-folders.zip", files, "-D"), same("zip-no-folders.zip", "no folder entries (-D)")
    piped("zip-pipe.zip", ["zip", "-q", "-r", "-X", "-", "."], files, zip_env)
    same("zip-pipe.zip", "written to a pipe: data descriptors")
    piped("zip-pipe-zipcrypto.zip", ["zip", "-q", "-r", "-X", "-P", password, "-", "."], files, zip_env)
    same("zip-pipe-zipcrypto.zip", "to a pipe and encrypted: the time byte checks the header")
    run("zip", "-q", "-r", "-X", target("zip-unmarked.zip"), ".", cwd=files)
    same("zip-unmarked.zip", "in a locale that zip takes for another: UTF-8 names stored unmarked")
    zip_("zip-zeros.zip", zeros), same("zip-zeros.zip", "zero runs ending just past the buffer")
    zip_("zip-zeros-zipcrypto.zip", zeros, "-P", password), same("zip-zeros-zipcrypto.zip", "the same, encrypted")
    zip_("zip-bzip2.zip", files, "-Z", "bzip2"), refused("zip-bzip2.zip", "compression method 12 (BZIP2)", "-Z bzip2")
    # A self-extractor: a program in front, the offsets as zip made them, and as zip -A adjusts them.
    stub = b"MZ" + random.Random(5).randbytes(8190)
    with open(target("zip-zipcrypto.zip"), "rb") as f:
        write(target("zip-in-front.zip"), stub + f.read())
    same("zip-in-front.zip", "a program in front, the offsets counting without it")
    shutil.copy(target("zip-in-front.zip"), target("zip-sfx-adjusted.zip"))
    run("zip", "-q", "-A", target("zip-sfx-adjusted.zip"), cwd=out, environment=zip_env)
    same("zip-sfx-adjusted.zip", "a program in front, the offsets adjusted to it (zip -A)")


def seven_zip():
    def sz(name, tree, *options):
        run("7zz", "a", "-tzip", *options, target(name), ".", cwd=tree)

    sz("7zz.zip", files), same("7zz.zip", "deflated")
    sz("7zz-stored.zip", files, "-mm=Copy"), same("7zz-stored.zip", "stored")
    sz("7zz-zipcrypto.zip", files, "-mem=ZipCrypto", f"-p{password}"), same("7zz-zipcrypto.zip", "ZipCrypto")
    sz("7zz-stored-zipcrypto.zip", files, "-mm=Copy", "-mem=ZipCrypto", f"-p{password}")
    same("7zz-stored-zipcrypto.zip", "stored, ZipCrypto")
    piped("7zz-pipe.zip", ["7zz", "a", "-tzip", "-so", "-an", "."], files)
    same("7zz-pipe.zip", "written to its standard output: data descriptors")
    sz("7zz-zeros.zip", zeros), same("7zz-zeros.zip", "zero runs ending just past the buffer")
    sz("7zz-zeros-zipcrypto.zip", zeros, "-mem=ZipCrypto", f"-p{password}")
    same("7zz-zeros-zipcrypto.zip", "the same, ZipCrypto")
    for method, number, label in (("Deflate64", 9, "Deflate64"), ("BZip2", 12, "BZIP2"), ("LZMA", 14, "LZMA"),
                                  ("PPMd", 98, "PPMd"), ("XZ", 95, "XZ")):
        name = f"7zz-{method.lower()}.zip"
        sz(name, files, f"-mm={method}")
        refused(name, f"compression method {number} ({label})", f"-mm={method}")
    sz("7zz-aes256.zip", files, "-mem=AES256", f"-p{password}")
    refused("7zz-aes256.zip", "is encrypted with AES", "-mem=AES256")


def bsdtar():
    def bt(name, tree, *options, dot=True):
        members = ["."] if dot else sorted(os.listdir(tree))
        run("bsdtar", "--format", "zip", *options, "-c", "-f", target(name), *members, cwd=tree)

    bt("bsdtar-dot.zip", files), same("bsdtar-dot.zip", "tar -a -c -f x.zip . as on Windows: \"./\" names")
    bt("bsdtar.zip", files, dot=False), same("bsdtar.zip", "the same without \"./\"")
    bt("bsdtar-stored.zip", files, "--options", "zip:compression=store"), same("bsdtar-stored.zip", "stored")
    bt("bsdtar-zipcrypto.zip", files, "--options", "zip:encryption=zipcrypt", "--passphrase", password)
    same("bsdtar-zipcrypto.zip", "traditional encryption")
    bt("bsdtar-zip64.zip", files, "--options", "zip:zip64"), same("bsdtar-zip64.zip", "Zip64 forced")
    piped("bsdtar-pipe.zip", ["bsdtar", "--format", "zip", "-c", "-f", "-", "."], files)
    same("bsdtar-pipe.zip", "written to a pipe")
    bt("bsdtar-zeros.zip", zeros), same("bsdtar-zeros.zip", "zero runs ending just past the buffer")
    bt("bsdtar-zeros-zipcrypto.zip", zeros, "--options", "zip:encryption=zipcrypt", "--passphrase", password)
    same("bsdtar-zeros-zipcrypto.zip", "the same, encrypted")
    bt("bsdtar-aes256.zip", files, "--options", "zip:encryption=aes256", "--passphrase", password)
    refused("bsdtar-aes256.zip", "is encrypted with AES", "zip:encryption=aes256")


class Unseekable:
    """A file that zipfile can only write to, as a pipe: it writes data descriptors."""

    def __init__(self, f):
        self.f = f

    def write(self, data):
        return self.f.write(data)

    def flush(self):
        self.f.flush()


def python_zipfile():
    def pz(name, tree, method, zip64=False, stream=None):
        with zipfile.ZipFile(stream or target(name), "w", method) as z:
            for root, dirs, names in sorted(os.walk(tree)):
                dirs.sort()
                rel = os.path.relpath(root, tree)
                for d in dirs:
                    z.write(os.path.join(root, d), os.path.normpath(os.path.join(rel, d)) + "/")
                for n in sorted(names):
                    arcname = os.path.normpath(os.path.join(rel, n))
                    with open(os.path.join(root, n), "rb") as src, z.open(arcname, "w", force_zip64=zip64) as dst:
                        shutil.copyfileobj(src, dst)

    pz("python.zip", files, zipfile.ZIP_DEFLATED), same("python.zip", "deflated")
    pz("python-stored.zip", files, zipfile.ZIP_STORED), same("python-stored.zip", "stored")
    pz("python-zip64.zip", files, zipfile.ZIP_DEFLATED, zip64=True), same("python-zip64.zip", "force_zip64")
    with open(target("python-pipe.zip"), "wb") as f:
        pz("python-pipe.zip", files, zipfile.ZIP_DEFLATED, stream=Unseekable(f))
    same("python-pipe.zip", "written to a stream without seeking: data descriptors")
    pz("python-zeros.zip", zeros, zipfile.ZIP_DEFLATED), same("python-zeros.zip", "zero runs ending past the buffer")
    pz("python-bzip2.zip", files, zipfile.ZIP_BZIP2)
    refused("python-bzip2.zip", "compression method 12 (BZIP2)", "ZIP_BZIP2")
    pz("python-lzma.zip", files, zipfile.ZIP_LZMA), refused("python-lzma.zip", "compression method 14 (LZMA)", "ZIP_LZMA")
    # No tool here writes Zstandard: a stored archive with its entries' method changed.
    pz("zstandard.zip", files, zipfile.ZIP_STORED)
    with open(target("zstandard.zip"), "rb") as f:
        data = bytearray(f.read())
    for signature, at in ((b"PK\x03\x04", 8), (b"PK\x01\x02", 10)):
        i = data.find(signature)
        while i >= 0:
            data[i + at:i + at + 2] = struct.pack("<H", 93)
            i = data.find(signature, i + 4)
    write(target("zstandard.zip"), bytes(data))
    refused("zstandard.zip", "compression method 93 (Zstandard)", "stored entries relabelled as Zstandard")


def jar():
    run("jar", "--create", "--file", target("jar.zip"), "-C", files, ".", cwd=out)
    same("jar.zip", "a manifest, data descriptors, UTF-8 names of a DOS maker")
    run("jar", "--create", "--no-compress", "--file", target("jar-stored.zip"), "-C", files, ".", cwd=out)
    same("jar-stored.zip", "stored")
    run("jar", "--create", "--no-manifest", "--file", target("jar-zeros.zip"), "-C", zeros, ".", cwd=out)
    same("jar-zeros.zip", "zero runs ending just past the buffer")


def reference(name):
    """What Info-ZIP unzip extracts; 1 is its exit code for a warning (bytes in front)."""
    into = os.path.join(out, "expected", name)
    os.makedirs(into)
    if name.startswith("jar"):
        with zipfile.ZipFile(target(name)) as z:
            z.extractall(into)
        return
    done = subprocess.run(["unzip", "-q", "-o", "-P", password, target(name), "-d", into], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode not in (0, 1):
        raise SystemExit(f"unzip failed on {name} ({done.returncode}): {done.stderr.decode(errors='replace')}")


shutil.rmtree(out, ignore_errors=True)
os.makedirs(archives)
os.makedirs(locales)
subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(locales, "en_US.UTF-8")], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
make_trees()
info_zip()
seven_zip()
bsdtar()
python_zipfile()
jar()
assert sorted(os.listdir(archives)) == sorted(r[0] for r in rows), "every archive has its row"
for name, verdict, why in rows:
    if verdict == "same":
        reference(name)
with open(os.path.join(out, "table.tsv"), "w", encoding="utf-8", newline="\n") as table:
    for r in rows:
        table.write("\t".join(r) + "\n")
