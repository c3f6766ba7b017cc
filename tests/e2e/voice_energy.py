#!/usr/bin/env python3
"""Reads the mix OpenAL Soft's wave backend wrote during the co-driver run and compares the
energy of the voice band (1500..3400 Hz: the upper part of the intercom band, above most of the
engine's harmonics at idle and low revs) in the two driving phases. The phases are the two
stretches of sound between the silences of the menu. Prints: the ratio of the loudest voice-band
window of phase 2 (co-driver on) to that of phase 1 (co-driver off); when phase 2's speech
starts and how long it lasts (seconds; windows ten times louder in the band than phase 1 at
the same time); and the number of phases found."""
import math
import struct
import sys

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
    print("0 -1 0 0")
    sys.exit(0)
channels, rate, width = fmt[1], fmt[2], fmt[5] // 8
raw = raw[: len(raw) - len(raw) % (width * channels)]
if width == 2:
    samples = [s / 32768.0 for s in struct.unpack("<%dh" % (len(raw) // 2), raw)[::channels]]
elif width == 4:
    samples = list(struct.unpack("<%df" % (len(raw) // 4), raw)[::channels])
else:
    samples = [(b - 128) / 128.0 for b in raw[::channels]]


def biquad(xs, cutoff, high):
    w = 2.0 * math.pi * cutoff / rate
    alpha = math.sin(w) / (2.0 * 0.7071)
    c = math.cos(w)
    b0 = (1.0 + c) / 2.0 if high else (1.0 - c) / 2.0
    b1 = -(1.0 + c) if high else 1.0 - c
    a0, a1, a2 = 1.0 + alpha, -2.0 * c, 1.0 - alpha
    b0, b1, b2, a1, a2 = b0 / a0, b1 / a0, b0 / a0, a1 / a0, a2 / a0
    out = []
    x1 = x2 = y1 = y2 = 0.0
    for x in xs:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


band = biquad(biquad(biquad(biquad(samples, 1500.0, True), 1500.0, True), 3400.0, False), 3400.0, False)
window = rate // 20  # 50 ms
loud, energy = [], []
for start in range(0, len(samples) - window, window):
    chunk = samples[start:start + window]
    loud.append(max(abs(s) for s in chunk) > 0.003)
    energy.append(sum(v * v for v in band[start:start + window]) / window)

# Phases: runs of sound at least 3 s long, the gaps between them at least 0.5 s of silence.
phases, begin, quiet = [], None, 0
for i, on in enumerate(loud + [False] * 20):
    if on:
        if begin is None:
            begin = i
        quiet = 0
    elif begin is not None:
        quiet += 1
        if quiet >= 10:
            end = i - quiet + 1
            if end - begin >= 60:
                phases.append((begin, end))
            begin, quiet = None, 0
if len(phases) < 2:
    print("0 -1 0 %d" % len(phases))
    sys.exit(0)
(b1, e1), (b2, e2) = phases[0], phases[1]
peak1 = max(energy[b1:e1])
peak2 = max(energy[b2:e2])
# Speech: windows of phase 2 ten times louder in the band than phase 1 around the same time
# (within 0.3 s either way, for the small differences of timing between the two drives).
speech = []
for i in range(0, e2 - b2):
    near = energy[b1 + max(0, i - 6):b1 + min(e1 - b1, i + 7)] or [peak1]
    if energy[b2 + i] > 10.0 * max(near):
        speech.append(i)
onset = speech[0] * 0.05 if speech else -1.0
length = (speech[-1] - speech[0] + 1) * 0.05 if speech else 0.0
print("%.1f %.2f %.2f %d" % (peak2 / max(peak1, 1e-12), onset, length, len(phases)))
if len(sys.argv) > 2:
    for i in range(0, max(e1 - b1, e2 - b2)):
        a = energy[b1 + i] if b1 + i < e1 else 0
        b = energy[b2 + i] if b2 + i < e2 else 0
        print("%5.2f %10.3g %10.3g" % (i * 0.05, a, b), file=sys.stderr)
