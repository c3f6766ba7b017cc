#!/usr/bin/env python3
"""Reads the mix OpenAL Soft's wave backend wrote and prints the zero-crossing rate (crossings per
second) of the first audible half second and the highest rate of any later half second."""
import struct
import sys

# A plain RIFF walk: the wave backend writes WAVE_FORMAT_EXTENSIBLE, which the wave module refuses.
data = open(sys.argv[1], "rb").read()
pos, raw, fmt = 12, b"", None
while pos + 8 <= len(data):
    tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
    body = data[pos + 8:pos + 8 + size]
    if tag == b"fmt ":
        fmt = struct.unpack("<HHIIHH", body[:16])
    elif tag == b"data":
        raw = body
    pos += 8 + size + (size & 1)
if fmt is None:
    print("0 0")
    sys.exit(0)
channels, rate, width = fmt[1], fmt[2], fmt[5] // 8
raw = raw[: len(raw) - len(raw) % (width * channels)]

if width == 2:
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw)[::channels]
    quiet = 300
elif width == 4:  # 32-bit float mix
    samples = struct.unpack("<%df" % (len(raw) // 4), raw)[::channels]
    quiet = 0.01
else:
    samples = [b - 128 for b in raw[::channels]]
    quiet = 2

window = rate // 2
rates = []
for start in range(0, len(samples) - window, window):
    chunk = samples[start:start + window]
    if max(abs(s) for s in chunk) < quiet:
        rates.append(None)
        continue
    crossings = sum(1 for a, b in zip(chunk, chunk[1:]) if (a < 0) != (b < 0))
    rates.append(crossings * 2)

audible = [r for r in rates if r is not None]
if len(audible) < 3:
    print("0 0")
    sys.exit(0)
print(audible[0], max(audible[1:]))
