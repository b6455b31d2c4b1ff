#!/usr/bin/env python3
# Writes a copy of a zip archive in which one entry's CRC is one bit off, in its local header and
# in the central directory: the lowest bit, so that the encryption header's check of the CRC's
# highest byte still passes and the entry fails only at its end.
#   flip_crc.py IN OUT NAME
import struct
import sys

source, target, name = sys.argv[1], sys.argv[2], sys.argv[3].encode()
data = bytearray(open(source, 'rb').read())
for signature, crc_at, name_len_at, fixed in ((b'PK\x03\x04', 14, 26, 30), (b'PK\x01\x02', 16, 28, 46)):
    at = data.find(signature)
    while at >= 0:
        name_len = struct.unpack_from('<H', data, at + name_len_at)[0]
        if data[at + fixed:at + fixed + name_len] == name:
            data[at + crc_at] ^= 1
        at = data.find(signature, at + 4)
open(target, 'wb').write(data)
