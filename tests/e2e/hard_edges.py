"""Counts hard edges in raw RGB pixels read from stdin: horizontally neighbouring pixels whose
colours differ by more than 48 in some channel. Sky and clouds change softly from pixel to
pixel; a face drawn with a wrong shape (a fan of stretched sky) has hard edges.
Usage: convert picture -crop ... rgb:- | python3 hard_edges.py WIDTH"""
import sys

width = int(sys.argv[1])
data = sys.stdin.buffer.read()
hard = 0
for y in range(len(data) // (3 * width)):
    row = data[y * width * 3:(y + 1) * width * 3]
    for x in range(0, 3 * (width - 1), 3):
        if max(abs(row[x] - row[x + 3]), abs(row[x + 1] - row[x + 4]),
               abs(row[x + 2] - row[x + 5])) > 48:
            hard += 1
print(hard)
