#!/usr/bin/env python3
"""Makes the benchmark's sources and their archives once: a 1 GiB file of moderately
compressible text and 20,000 small files in nested folders, each zipped with zip -P (the big
file also without), and the small archive's listing for the bare loops that write the same files.

    make_data.py DIR PASSWORD
"""
import os
import random
import subprocess
import sys
import zipfile

root, password = sys.argv[1], sys.argv[2]
os.makedirs(root, exist_ok=True)
rnd = random.Random(2024)
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(rnd.randint(2, 12)))
         for _ in range(30000)]


def block(size):
    parts, n = [], 0
    while n < size:
        w = rnd.choice(words)
        parts.append(w)
        n += len(w) + 1
    return b" ".join(parts)[:size]


big_zip = os.path.join(root, "big.zip")
if not os.path.exists(big_zip):
    src = os.path.join(root, "big")
    os.makedirs(src, exist_ok=True)
    chunks = [block(4 << 20) for _ in range(16)]
    with open(os.path.join(src, "data.bin"), "wb") as f:
        for i in range(256):
            f.write(chunks[rnd.randrange(16)])
    subprocess.run(["zip", "-q", "-r", "-X", "-P", password, big_zip + ".part", "."], cwd=src, check=True)
    os.rename(big_zip + ".part", big_zip)

# The same file without encryption, which only the library unpacks: how near the inflate-only
# rate it comes when decryption does not set the pace.
big_plain_zip = os.path.join(root, "big-plain.zip")
if not os.path.exists(big_plain_zip):
    subprocess.run(["zip", "-q", "-r", "-X", big_plain_zip + ".part", "."], cwd=os.path.join(root, "big"), check=True)
    os.rename(big_plain_zip + ".part", big_plain_zip)

small_zip = os.path.join(root, "small.zip")
if not os.path.exists(small_zip):
    src = os.path.join(root, "small")
    for i in range(20000):
        d = os.path.join(src, f"a{i % 20:02}", f"b{(i // 20) % 10}", f"c{(i // 200) % 5}")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, f"f{i:05}.txt"), "wb") as f:
            f.write(block(rnd.randint(200, 8000)))
    subprocess.run(["zip", "-q", "-r", "-X", "-P", password, small_zip + ".part", "."], cwd=src, check=True)
    os.rename(small_zip + ".part", small_zip)

# The small archive's entries in its order, one per line: "D name/" or "F size name".
listing = os.path.join(root, "small.list")
if not os.path.exists(listing):
    with zipfile.ZipFile(small_zip) as z, open(listing + ".part", "w") as out:
        for i in z.infolist():
            out.write(f"D {i.filename}\n" if i.is_dir() else f"F {i.file_size} {i.filename}\n")
    os.rename(listing + ".part", listing)
