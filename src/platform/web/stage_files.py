#!/usr/bin/env python3
"""Stages the game's files/ for the web build's data package: a copy in which every
uncompressed BMP picture is stored as a PNG of the same pixels under the same name (the web
build's decoder tells formats by their content), which makes the download less than half as big.
A BMP of a kind this script does not read is copied as it is.

    stage_files.py <files folder> <staged folder>
"""
import os
import shutil
import struct
import sys
import zlib


def png(width, height, channels, rows):
    """PNG bytes of 8-bit RGB (channels 3) or RGBA (4) rows, top row first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    colour_type = 2 if channels == 3 else 6
    header = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def bmp_to_png(data):
    """The PNG of an uncompressed 24-bit or 32-bit (alpha in the top byte) BMP; None otherwise."""
    if len(data) < 54 or data[:2] != b'BM':
        return None
    offset, = struct.unpack_from('<I', data, 10)
    header_size, = struct.unpack_from('<I', data, 14)
    width, height = struct.unpack_from('<ii', data, 18)
    bpp, = struct.unpack_from('<H', data, 28)
    compression, = struct.unpack_from('<I', data, 30)
    if width <= 0 or height == 0 or bpp not in (24, 32):
        return None
    if bpp == 32:
        if compression != 3 or header_size < 56:
            return None
        masks = struct.unpack_from('<IIII', data, 54)
        if masks != (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000):
            return None
    elif compression != 0:
        return None
    step = bpp // 8
    stride = (width * step + 3) & ~3
    rows = abs(height)
    if offset + stride * rows > len(data):
        return None
    order = range(rows - 1, -1, -1) if height > 0 else range(rows)
    out = []
    any_alpha = False
    for y in order:
        row = data[offset + y * stride: offset + y * stride + width * step]
        if bpp == 24:
            rgb = bytearray(width * 3)
            rgb[0::3] = row[2::3]
            rgb[1::3] = row[1::3]
            rgb[2::3] = row[0::3]
            out.append(bytes(rgb))
        else:
            rgba = bytearray(width * 4)
            rgba[0::4] = row[2::4]
            rgba[1::4] = row[1::4]
            rgba[2::4] = row[0::4]
            rgba[3::4] = row[3::4]
            any_alpha = any_alpha or any(row[3::4])
            out.append(bytes(rgba))
    if bpp == 32 and not any_alpha:
        # A 32-bit BMP whose alpha is all 0 reads as opaque, as the decoder takes it.
        out = [bytes(b for i, b in enumerate(r) if i % 4 != 3) for r in out]
        return png(width, rows, 3, out)
    return png(width, rows, 3 if bpp == 24 else 4, out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    staging = target + '.tmp'
    shutil.rmtree(staging, ignore_errors=True)
    for folder, _, names in os.walk(source):
        into = os.path.join(staging, os.path.relpath(folder, source))
        os.makedirs(into, exist_ok=True)
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                data = f.read()
            if name.lower().endswith('.bmp'):
                converted = bmp_to_png(data)
                if converted is not None and len(converted) < len(data):
                    data = converted
            with open(os.path.join(into, name), 'wb') as f:
                f.write(data)
    shutil.rmtree(target, ignore_errors=True)
    os.rename(staging, target)


if __name__ == '__main__':
    main()
