#!/usr/bin/env python3
"""Makes the library's test archives in OUT from a generated tree, with Info-ZIP zip, 7-Zip and
Python's zipfile, plus damaged and hostile archives crafted byte by byte.

    make_fixtures.py OUT PASSWORD
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

out = os.path.abspath(sys.argv[1])
password = sys.argv[2]
tree = os.path.join(out, "tree")
env = dict(os.environ, LC_ALL="C.UTF-8")


def run(*cmd, cwd=None):
    subprocess.run(cmd, cwd=cwd, env=env, check=True, stdout=subprocess.DEVNULL)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree():
    rnd = random.Random(179)
    words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(4000)]
    text = b" ".join(rnd.choice(words) for _ in range(60000))
    write(f"{tree}/readme.txt", b"Sample text for the archive tests.\r\n")
    write(f"{tree}/empty.txt", b"")
    write(f"{tree}/sub/words.txt", text)
    # Noisy enough that its compressed form spans several read blocks.
    write(f"{tree}/sub/deeper/noisy.bin", bytes(rnd.getrandbits(8) & 0x3F for _ in range(3 * 1024 * 1024)))
    write(f"{tree}/sub/deeper/random.bin", rnd.randbytes(70000))
    write(f"{tree}/caf\u00e9 na\u00efve.txt", "Non-ASCII name\n".encode())
    os.makedirs(f"{tree}/emptydir", exist_ok=True)


def info_zip(name, *options):
    run("zip", "-q", "-r", "-X", *options, os.path.join(out, name), ".", cwd=tree)


def streamed(name, *options):
    # Written to a pipe, zip cannot seek back: every entry gets a data descriptor.
    with open(os.path.join(out, name), "wb") as f:
        subprocess.run(["zip", "-q", "-r", "-X", *options, "-", "."], cwd=tree, env=env, check=True, stdout=f)


def seven_zip(name, method):
    run("7z", "a", "-tzip", f"-mem={method}", f"-p{password}", os.path.join(out, name), ".", cwd=tree)


def python_zip64(name):
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in sorted(os.walk(tree)):
            rel = os.path.relpath(root, tree)
            for d in sorted(dirs):
                z.write(os.path.join(root, d), os.path.normpath(os.path.join(rel, d)) + "/")
            for f in sorted(files):
                with open(os.path.join(root, f), "rb") as src, \
                        z.open(os.path.normpath(os.path.join(rel, f)), "w", force_zip64=True) as dst:
                    shutil.copyfileobj(src, dst)


def many_entries(name, count):
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(f"d{i // 1000:03}/f{i:05}.txt", f"entry {i}\n")


# ---- crafted archives: raw names and patched fields --------------------------------------------

def single(path, name, data=b"payload\n", method=zipfile.ZIP_DEFLATED, system=3, attr=0o100644 << 16):
    info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    info.create_system = system
    info.external_attr = attr
    info.compress_type = method
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info, data)


def patch_name(path, raw):
    """Puts raw name bytes, which zipfile would not write, over the single entry's same-length name."""
    def put(d):
        local, central = headers(d)
        assert struct.unpack_from("<H", d, local + 26)[0] == len(raw)
        d[local + 30:local + 30 + len(raw)] = raw
        d[central + 46:central + 46 + len(raw)] = raw
    patch(path, put)


def headers(data):
    local = data.index(b"PK\x03\x04")
    central = data.index(b"PK\x01\x02")
    return local, central


def patch(path, fn):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    fn(data)
    with open(path, "wb") as f:
        f.write(data)


def make_bad():
    bad = os.path.join(out, "bad")
    os.makedirs(bad, exist_ok=True)
    write(f"{bad}/html.zip", b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                             b"<body><h1>Not Found</h1></body></html>\n")
    with open(os.path.join(out, "info-zip.zip"), "rb") as f:
        whole = f.read()
    write(f"{bad}/truncated.zip", whole[: len(whole) // 2])
    # Every entry's data is intact but the directory claims to lie beyond the end.
    def far_directory(d):
        end = d.rindex(b"PK\x05\x06")
        d[end + 16:end + 20] = struct.pack("<I", len(d) + 1000)
    shutil.copy(os.path.join(out, "info-zip.zip"), f"{bad}/directory-outside.zip")
    patch(f"{bad}/directory-outside.zip", far_directory)

    single(f"{bad}/bad-crc.zip", "note.txt", b"The quick brown fox jumps over the lazy dog\n", zipfile.ZIP_STORED)
    patch(f"{bad}/bad-crc.zip", lambda d: d.__setitem__(d.index(b"quick"), ord(b"Q")))
    # A data file is written before the next entry fails its CRC.
    with zipfile.ZipFile(f"{bad}/crc-after-data.zip", "w", zipfile.ZIP_STORED) as z:
        for name, data in (("GLOBAL/WINKEL.DAT", b"the archive's data\n"),
                           ("note.txt", b"The quick brown fox jumps over the lazy dog\n")):
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data)
    patch(f"{bad}/crc-after-data.zip", lambda d: d.__setitem__(d.index(b"quick"), ord(b"Q")))

    # The local header names another method than the central directory.
    single(f"{bad}/local-disagrees.zip", "note.txt", b"text " * 100)
    patch(f"{bad}/local-disagrees.zip", lambda d: d.__setitem__(slice(8, 10), struct.pack("<H", 0)))

    # Declared smaller than what the data inflates to.
    single(f"{bad}/larger-than-declared.zip", "note.txt", b"text " * 1000)
    def shrink(d):
        local, central = headers(d)
        d[local + 22:local + 26] = struct.pack("<I", 100)
        d[central + 24:central + 28] = struct.pack("<I", 100)
    patch(f"{bad}/larger-than-declared.zip", shrink)

    single(f"{bad}/bzip2.zip", "note.txt", b"text " * 100, zipfile.ZIP_BZIP2)

    # The compressed data ends before the deflate stream does.
    single(f"{bad}/cut-data.zip", "note.txt", random.Random(1).randbytes(5000))
    def cut(d):
        local, central = headers(d)
        csize = struct.unpack_from("<I", d, central + 20)[0]
        d[local + 18:local + 22] = struct.pack("<I", csize // 2)
        d[central + 20:central + 24] = struct.pack("<I", csize // 2)
    patch(f"{bad}/cut-data.zip", cut)

    # Names that must never reach the file system, each alone in its archive.
    trav = os.path.join(out, "traversal")
    os.makedirs(trav, exist_ok=True)
    names = ["../evil.txt", "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt", "/evil.txt",
             "\\evil.txt", os.path.join(out, "abs-evil.txt"), "\\\\server\\share\\evil.txt",
             "\\\\?\\C:\\evil.txt", "C:evil.txt", "C:\\evil.txt", "c:/evil.txt", "a/b:stream.txt",
             "evil\x01.txt", "evil\x7f.txt", "CON", "con.txt", "sub/NUL", "Aux.log", "COM1", "lpt9.txt",
             "CON .txt", "trailing-dot.", "trailing-space ", "dir./evil.txt", "dir /evil.txt", "./../evil.txt",
             "a//evil.txt", "a/./../../evil.txt", ""]
    with open(os.path.join(trav, "names.txt"), "w", encoding="utf-8", newline="\n") as listing:
        for i, n in enumerate(names):
            raw = n.encode()
            path = os.path.join(trav, f"t{i:02}.zip")
            single(path, "N" * max(len(raw), 1), b"escaped\n")
            if raw:
                patch_name(path, raw)
            else:  # the name's one byte becomes an extra field too short to mean anything
                def empty(d):
                    local, central = headers(d)
                    d[local + 26:local + 30] = struct.pack("<HH", 0, 1)
                    d[central + 28:central + 32] = struct.pack("<HH", 0, 1)
                patch(path, empty)
            listing.write(f"t{i:02}.zip\t{n!r}\n")

    special = os.path.join(out, "special")
    os.makedirs(special, exist_ok=True)
    single(f"{special}/symlink.zip", "link", b"../../outside/target", zipfile.ZIP_STORED,
           attr=(0o120777 << 16))
    # A DOS-made archive with a name in code page 437: 0x82 is e acute, 0x94 o diaeresis.
    single(f"{special}/oem.zip", "cafX-bXX.txt", b"oem\n", system=0, attr=0)
    patch_name(f"{special}/oem.zip", b"caf\x82-b\x94X.txt")
    # A data file as a Windows maker stores it: "Caf\u00e9.DBF" in the OEM code page, no UTF-8 flag.
    single(f"{special}/oem-data.zip", "CafX.DBF", b"the archive's data\n", system=0, attr=0x20)
    patch_name(f"{special}/oem-data.zip", b"Caf\x82.DBF")


# ---- hostile archives: small files that must not crash, flood or overwrite unchecked -----------

def local_header(name, data, crc, size=None, flags=0, method=0):
    size = len(data) if size is None else size
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, len(data), size, len(name),
                       0) + name + data


def central_record(name, data, crc, offset, size=None, extra=b"", flags=0, method=0):
    size = len(data) if size is None else size
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21, crc, len(data), size,
                       len(name), len(extra), 0, 0, 0, 0, offset) + name + extra


def end_record(count, directory_size, directory_offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, directory_size, directory_offset, 0)


def crafted(path, entries):
    """An archive of (name, data as stored, crc, plain size, flags, method, extra) entries."""
    body, directory = b"", b""
    for name, data, crc, size, flags, method, extra in entries:
        directory += central_record(name, data, crc, len(body), size=size, extra=extra, flags=flags, method=method)
        body += local_header(name, data, crc, size=size, flags=flags, method=method)
    write(path, body + directory + end_record(len(entries), len(directory), len(body)))


def raw_deflate(plain, zlib_flush=zlib.Z_FINISH):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    return z.compress(plain) + z.flush(zlib_flush)


class TraditionalEncryption:
    """The traditional zip encryption, for crafted entries that no tool would write."""

    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for c in password:
            self.update(c)

    @staticmethod
    def crc_step(crc, byte):
        return zlib.crc32(bytes([byte]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def update(self, c):
        k0, k1, k2 = self.keys
        k0 = self.crc_step(k0, c)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = self.crc_step(k2, k1 >> 24)
        self.keys = [k0, k1, k2]

    def encrypt(self, data):
        out = bytearray()
        for c in data:
            t = (self.keys[2] | 2) & 0xFFFF
            out.append(c ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(c)
        return bytes(out)


def encrypted(data, crc, seed, with_password=None):
    keys = TraditionalEncryption((password if with_password is None else with_password).encode())
    header = random.Random(seed).randbytes(11) + bytes([crc >> 24])
    return keys.encrypt(header + data)


def make_hostile():
    hostile = os.path.join(out, "hostile")
    os.makedirs(hostile, exist_ok=True)
    # One name of 32,000 folder levels behind a harmless first entry: too deep for any system, and
    # it once made the folder creation recurse until the stack ran out.
    with zipfile.ZipFile(f"{hostile}/deep.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("first.txt", b"written only if the whole archive is accepted\n")
        z.writestr("a/" * 32000 + "f", b"deep\n")
    with zipfile.ZipFile(f"{hostile}/long-name.zip", "w") as z:
        z.writestr("first.txt", b"written only if the whole archive is accepted\n")
        z.writestr("sub/" + "n" * 252 + ".txt", b"long\n")

    # 200 directory records over one local header: 64 KB of data written 200 times.
    data = random.Random(2).randbytes(64 * 1024)
    crc = zlib.crc32(data)
    record = central_record(b"same.bin", data, crc, 0)
    write(f"{hostile}/same-header.zip", local_header(b"same.bin", data, crc) + record * 200 +
          end_record(200, len(record) * 200, 30 + 8 + len(data)))

    # Distinct names, one entry's data inside the other's: its whole local header and data.
    inner = local_header(b"inner.txt", b"inner data\n", zlib.crc32(b"inner data\n"))
    outer_data = b"prefix" + inner + b"suffix"
    outer = local_header(b"outer.txt", outer_data, zlib.crc32(outer_data))
    directory = central_record(b"outer.txt", outer_data, zlib.crc32(outer_data), 0) + \
        central_record(b"inner.txt", b"inner data\n", zlib.crc32(b"inner data\n"), 30 + 9 + 6)
    write(f"{hostile}/overlapping.zip", outer + directory + end_record(2, len(directory), len(outer)))

    # Five bytes declared as 8 TiB (a Zip64 size): more than a test machine's drive holds.
    data = b"tiny\n"
    declared = 1 << 43
    record = central_record(b"big.bin", data, zlib.crc32(data), 0, size=0xFFFFFFFF,
                            extra=struct.pack("<HHQ", 1, 8, declared))
    head = local_header(b"big.bin", data, zlib.crc32(data), size=0xFFFFFFFF)
    write(f"{hostile}/huge-declared.zip", head + record + end_record(1, len(record), len(head)))

    # The end record's offset names one directory; a second one of the same size lies just before
    # the end record, where a reader counting back from the end would look.
    single(f"{hostile}/decoy-directory.zip", "GLOBAL/WINKEL.DAT", b"the archive's data\n", system=0, attr=0x20)
    def decoy(d):
        start = d.index(b"PK\x01\x02")
        end = d.rindex(b"PK\x05\x06")
        d[end:end] = d[start:end].replace(b"GLOBAL/WINKEL.DAT", b"GLOBAL/ANDERS.DAT")
    patch(f"{hostile}/decoy-directory.zip", decoy)

    # A plain first entry, then one that the library cannot decode: nothing may be written.
    first = b"written only if the whole archive is accepted\n"
    def behind_first(path, name, data, method, flags=0, extra=b""):
        crafted(path, [(b"first.txt", first, zlib.crc32(first), len(first), 0, 0, b""),
                       (name, data, 0, len(data), flags, method, extra)])
    aes_field = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 8)
    behind_first(f"{hostile}/aes-second.zip", b"aes.txt", bytes(40), 99, flags=1, extra=aes_field)
    behind_first(f"{hostile}/strong-second.zip", b"strong.txt", bytes(40), 8, flags=0x41)
    behind_first(f"{hostile}/lzma-second.zip", b"lzma.txt", bytes(40), 14)
    # A name that Windows cannot hold, which a Unix system would take.
    behind_first(f"{hostile}/wildcard-second.zip", b"what?.txt", bytes(40), 0)
    # Both entries encrypted, the second with another password than the first.
    pair = os.path.join(out, "pair")
    write(f"{pair}/first.txt", first)
    write(f"{pair}/second.txt", b"another password\n")
    run("zip", "-q", "-X", "-P", password, f"{hostile}/other-password.zip", "first.txt", cwd=pair)
    run("zip", "-q", "-X", "-P", "not the password", f"{hostile}/other-password.zip", "second.txt", cwd=pair)

    # Entries marked read-only, by DOS attribute and by Unix mode.
    with zipfile.ZipFile(f"{hostile}/read-only.zip", "w") as z:
        for name, system, attr in (("dos.txt", 0, 0x21), ("unix.txt", 3, 0o100444 << 16)):
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.create_system, info.external_attr = system, attr
            z.writestr(info, name.encode() + b" is read-only\n")

    # One data file named twice, the second time in other letters' case.
    with zipfile.ZipFile(f"{hostile}/same-name-twice.zip", "w") as z:
        for name in ("GLOBAL/WINKEL.DAT", "global/winkel.dat"):
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), b"the archive's data\n")

    # A name that is a file and then a folder, or the other way round (in other letters' case, as
    # Windows sees it), behind a harmless first entry.
    for archive, names in (("file-then-folder.zip", ("def", "def/foo")),
                           ("folder-then-file.zip", ("DATA/def/foo", "data/DEF")),
                           ("folder-entry-and-file.zip", ("def/", "def"))):
        with zipfile.ZipFile(f"{hostile}/{archive}", "w") as z:
            z.writestr("first.txt", first)
            for name in names:
                z.writestr(name, b"" if name.endswith("/") else name.encode() + b"\n")

    # The central directory encrypted, as the strong encryption of the format's owner does it: a
    # masked local header, the directory's decryption header and encrypted records, and a Zip64
    # end record of version 2 that names the algorithm.
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 62, 0x2041, 8, 0, 0, 0, 40, 0, 1, 0) + b"1" + bytes(40)
    directory = random.Random(5).randbytes(96)
    end64 = struct.pack("<IQHHIIQQQQHQQHHHHH", 0x06064B50, 72, 62, 62, 0, 0, 1, 1, len(directory), len(local),
                        8, 80, 160, 0x660E, 128, 1, 0x8004, 0)
    locator = struct.pack("<IIQI", 0x07064B50, 0, len(local) + len(directory), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    write(f"{hostile}/encrypted-directory.zip", local + directory + end64 + locator + end)


# ---- entries that leave input behind: what one entry does not read must not reach the next -----

def make_leftover():
    leftover = os.path.join(out, "leftover")
    files = {b"GLOBAL/WINKEL.DAT": b"the shop's own data\r\n" * 40, b"GLOBAL/KLANTEN.DAT": b"customers\r\n" * 60}
    for name, plain in files.items():
        write(f"{leftover}-tree/{name.decode()}", plain)
    (first, first_plain), (second, second_plain) = files.items()

    def entries(first_data, encrypt):
        result = []
        for i, (name, plain, data) in enumerate(((first, first_plain, first_data),
                                                 (second, second_plain, raw_deflate(second_plain)))):
            crc = zlib.crc32(plain)
            if encrypt:
                data = encrypted(data, crc, i)
            result.append((name, data, crc, len(plain), 1 if encrypt else 0, 8, b""))
        return result

    # The first entry's compressed size counts four bytes after the end of its deflate stream, as
    # writers that pad do; in the encrypted archive the padding is encrypted with the data.
    padded = raw_deflate(first_plain) + bytes(4)
    crafted(f"{leftover}/padded.zip", entries(padded, False))
    crafted(f"{leftover}/padded-password.zip", entries(padded, True))
    # The first entry's data break off after a complete block: inflating fails with input unread.
    broken = raw_deflate(first_plain, zlib.Z_FULL_FLUSH) + b"\xff" * 16
    crafted(f"{leftover}/broken-first.zip", entries(broken, False))


# ---- data that end where a buffer ends: entries whose last input comes with a full buffer -------

# The library inflates into a buffer of 256 KiB. A run of zeros inflates from so few bytes that the
# call which fills the buffer has taken the last of them while output is still pending.
EDGE_BUFFER = 256 * 1024
EDGE_SIZES = [k * EDGE_BUFFER + d for k in (1, 2, 3, 4) for d in (-1, 0, 1, 56, 112)]


def make_edges():
    edges = os.path.join(out, "edges")
    src = os.path.join(out, "edges-tree")
    for size in EDGE_SIZES:
        write(f"{src}/zeros-{size}.bin", bytes(size))
    names = sorted(os.listdir(src))
    with open(os.path.join(out, "edges.txt"), "w", newline="\n") as listing:
        for name in names:
            listing.write(name + "\n")
    os.makedirs(edges, exist_ok=True)
    # Info-ZIP zip at its default level, plain and encrypted, deflated and stored.
    for archive, options in (("zip.zip", []), ("zip-password.zip", ["-P", password]),
                             ("zip-stored.zip", ["-0"]), ("zip-stored-password.zip", ["-0", "-P", password])):
        run("zip", "-q", "-X", *options, os.path.join(edges, archive), *names, cwd=src)
    # zlib through zipfile at three levels.
    for level in (1, 6, 9):
        with zipfile.ZipFile(f"{edges}/zlib-{level}.zip", "w", zipfile.ZIP_DEFLATED, compresslevel=level) as z:
            for name in names:
                z.write(os.path.join(src, name), name)
    # zlib at level 6, encrypted here.
    entries = []
    for i, name in enumerate(names):
        plain = bytes(int(name[len("zeros-"):-len(".bin")]))
        crc = zlib.crc32(plain)
        z = zlib.compressobj(6, zlib.DEFLATED, -15)
        entries.append((name.encode(), encrypted(z.compress(plain) + z.flush(), crc, i), crc, len(plain), 1, 8, b""))
    crafted(f"{edges}/zlib-6-password.zip", entries)


# ---- encrypted entries whose data fail after the password check has passed -----------------------

def make_encrypted_damage():
    damage = os.path.join(out, "encrypted-damage")
    os.makedirs(damage, exist_ok=True)
    text = b"The quick brown fox jumps over the lazy dog\n" * 20
    crc = zlib.crc32(text)

    def one(path, data, size=len(text), method=8, entry_crc=crc, keys_password=None, header_seed=1):
        crafted(path, [(b"note.txt", encrypted(data, entry_crc, header_seed, keys_password), entry_crc, size, 1,
                        method, b"")])

    # The CRC's high byte checks the header; only its low byte is wrong.
    one(f"{damage}/crc.zip", raw_deflate(text), entry_crc=crc ^ 1)
    # A block of the reserved type 3.
    one(f"{damage}/damaged.zip", b"\x07" + bytes(40))
    one(f"{damage}/cut.zip", raw_deflate(random.Random(3).randbytes(3000))[:1000], size=3000,
        entry_crc=zlib.crc32(random.Random(3).randbytes(3000)))
    one(f"{damage}/larger.zip", raw_deflate(text), size=100)
    # Encrypted with another password, under a header that the test's password passes all the same.
    seed = next(s for s in range(100000) if header_passes(encrypted(text, crc, s, "another password")[:12], crc))
    one(f"{damage}/wrong-password-passes.zip", text, method=0, keys_password="another password", header_seed=seed)


def header_passes(header, crc):
    keys = TraditionalEncryption(password.encode())
    plain = []
    for c in header:
        t = (keys.keys[2] | 2) & 0xFFFF
        p = c ^ (((t * (t ^ 1)) >> 8) & 0xFF)
        keys.update(p)
        plain.append(p)
    return plain[11] == crc >> 24


# ---- archives with bytes in front of them -------------------------------------------------------

def make_front():
    front = os.path.join(out, "front")
    os.makedirs(front, exist_ok=True)
    stub = b"MZ" + random.Random(4).randbytes(4094)  # as a self-extractor's program would
    for archive, prefix in (("info-zip-password.zip", stub), ("info-zip-zip64.zip", b"\r\n\r\n"),
                            ("python-zip64.zip", b"padding"), ("info-zip-streamed.zip", stub)):
        with open(os.path.join(out, archive), "rb") as f:
            write(f"{front}/{archive}", prefix + f.read())
    # The first bytes of an archive missing: its records point past where they are.
    crafted(f"{out}/bad/cut-front.zip", [(n, n * 20, zlib.crc32(n * 20), len(n) * 20, 0, 0, b"")
                                         for n in (b"first.txt", b"second.txt")])
    patch(f"{out}/bad/cut-front.zip", lambda d: d.__delitem__(slice(0, 10)))


# ---- names as tar-like tools store them -----------------------------------------------------------

def make_dot():
    dot = os.path.join(out, "dot")
    os.makedirs(dot, exist_ok=True)
    run("bsdtar", "--format", "zip", "-c", "-f", os.path.join(dot, "bsdtar-dot.zip"), ".", cwd=tree)
    with zipfile.ZipFile(f"{dot}/inner-dots.zip", "w") as z:
        z.writestr("./", b"")
        z.writestr(".", b"a file without a name\n")
        z.writestr("sub/./a.txt", b"a\n")
        z.writestr("././b.txt", b"b\n")
        z.writestr(".\\c.txt", b"c\n")


# ---- names that the local header stores otherwise than the directory -----------------------------

def unicode_field(raw, name):
    """Info-ZIP's Unicode path field: name stands for the raw name whose CRC it carries."""
    return struct.pack("<HHBI", 0x7075, 5 + len(name), 1, zlib.crc32(raw)) + name


def two_names(path, central_name, central_extra, local_name, local_extra, data=b"the data\n"):
    """One stored entry from a DOS maker whose two headers store different names."""
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(local_name),
                        len(local_extra)) + local_name + local_extra + data
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                          len(central_name), len(central_extra), 0, 0, 0, 0x20, 0) + central_name + central_extra
    write(path, local + central + end_record(1, len(central), len(local)))


def make_unicode_placeholders():
    names = os.path.join(out, "names")
    os.makedirs(names, exist_ok=True)
    cafe = "Caf\u00e9.DBF".encode()
    oem = b"Caf\x82.DBF"  # the same name in code page 437
    directory = (oem, unicode_field(oem, cafe))
    # A placeholder in the local header, of the same length and of another.
    two_names(f"{names}/local-placeholder.zip", *directory, b"Caf_.DBF", unicode_field(b"Caf_.DBF", cafe))
    two_names(f"{names}/local-placeholder-length.zip", *directory, b"0001", unicode_field(b"0001", cafe))
    # The local header's Unicode path names another file.
    two_names(f"{out}/bad/local-other-name.zip", *directory, b"Caf_.DBF", unicode_field(b"Caf_.DBF", b"Anders.DBF"))
    # The local field was made for another raw name: it stands for nothing, and the raw names differ.
    two_names(f"{out}/bad/local-stale-field.zip", *directory, b"Caf_.DBF", unicode_field(b"Caf-.DBF", cafe))

def make_corpus():
    corpus = os.path.join(out, "corpus")
    os.makedirs(corpus, exist_ok=True)
    for sub in ("bad", "special", "hostile", "leftover"):
        for f in os.listdir(os.path.join(out, sub)):
            shutil.copy(os.path.join(out, sub, f), os.path.join(corpus, f"{sub}-{f}"))
    small = os.path.join(out, "small")
    shutil.rmtree(small, ignore_errors=True)
    write(f"{small}/a.txt", b"small entry " * 20)
    write(f"{small}/d/b.txt", b"")
    run("zip", "-q", "-r", "-X", "-P", password, os.path.join(corpus, "small-pw.zip"), ".", cwd=small)
    run("zip", "-q", "-r", "-X", "-fz", os.path.join(corpus, "small-zip64.zip"), ".", cwd=small)
    with open(os.path.join(corpus, "small-streamed.zip"), "wb") as f:
        subprocess.run(["zip", "-q", "-r", "-X", "-", "."], cwd=small, env=env, check=True, stdout=f)


shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
make_tree()
info_zip("info-zip.zip")
info_zip("info-zip-password.zip", "-P", password)
info_zip("info-zip-stored.zip", "-0")
info_zip("info-zip-stored-password.zip", "-0", "-P", password)
info_zip("info-zip-zip64.zip", "-fz")
streamed("info-zip-streamed.zip")
streamed("info-zip-streamed-password.zip", "-P", password)
seven_zip("7z-zipcrypto.zip", "ZipCrypto")
seven_zip("7z-aes256.zip", "AES256")
python_zip64("python-zip64.zip")
many_entries("python-many.zip", 70000)
make_bad()
make_hostile()
make_leftover()
make_edges()
make_encrypted_damage()
make_front()
make_dot()
make_unicode_placeholders()
make_corpus()
write(os.path.join(out, "stamp"), b"")
