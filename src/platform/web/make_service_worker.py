#!/usr/bin/env python3
"""Writes sw.js into the web build's folder: the service worker with the list of the files the
game needs there (those present of the page's, both builds', the data package, the start
picture, the manifest and its icons) and a version made of their contents, so that any changed
file makes a new service worker.

    make_service_worker.py <template service_worker.js> <web build folder>
"""
import hashlib
import json
import os
import sys

FILES = [
    './', 'index.html', 'index.js', 'index.wasm', 'index.data', 'start.jpg',
    'index-mt.js', 'index-mt.wasm', 'index-mt.worker.js',
    'manifest.webmanifest', 'icons/sabulor-128.png', 'icons/sabulor-256.png',
    'icons/sabulor-512.png',
]


def main():
    template, folder = sys.argv[1], sys.argv[2]
    digest = hashlib.sha256()
    present = []
    total = 0
    for name in FILES:
        path = os.path.join(folder, 'index.html' if name == './' else name)
        if not os.path.isfile(path):
            continue
        present.append(name)
        with open(path, 'rb') as f:
            data = f.read()
        digest.update(name.encode() + b'\0' + data)
        if name != './':
            total += len(data)
    with open(template, encoding='utf-8') as f:
        text = f.read()
    version = digest.hexdigest()[:16]
    text = text.replace('SABULOR_VERSION', json.dumps(version))
    text = text.replace('SABULOR_FILES', json.dumps(present))
    out = os.path.join(folder, 'sw.js')
    with open(out + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(out + '.tmp', out)
    print(f'web: sw.js keeps {len(present)} files, {total} bytes (version {version})')


if __name__ == '__main__':
    main()
