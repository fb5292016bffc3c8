#!/usr/bin/env python3
"""Builds and reads zip archives for the data-archive tests with Python's zipfile, an
implementation of the format independent of ours.

    zip_tool.py make ARCHIVE < lines   # each line: kind TAB name TAB hex bytes
                                       # kind: file, stored (no compression), dir, link, fifo
    zip_tool.py read ARCHIVE           # one line per entry, then "crc ok" or "crc bad NAME"
"""

import stat
import sys
import time
import zipfile


def make(path):
    with zipfile.ZipFile(path, "w") as archive:
        for line in sys.stdin.read().splitlines():
            kind, name, data = line.split("\t")
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
            info.create_system = 3
            info.compress_type = zipfile.ZIP_STORED if kind == "stored" else zipfile.ZIP_DEFLATED
            mode = {"file": stat.S_IFREG | 0o600, "stored": stat.S_IFREG | 0o600,
                    "dir": stat.S_IFDIR | 0o700, "link": stat.S_IFLNK | 0o777,
                    "fifo": stat.S_IFIFO | 0o600}[kind]
            info.external_attr = mode << 16
            if kind == "dir":
                info.external_attr |= 0x10
            archive.writestr(info, bytes.fromhex(data))


def read(path):
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            # name, folder, Unix mode, host system, method, local time of the entry
            print("\t".join([info.filename, "1" if info.is_dir() else "0", oct(info.external_attr >> 16),
                             str(info.create_system), str(info.compress_type),
                             "%04d-%02d-%02d %02d:%02d:%02d" % info.date_time]))
        bad = archive.testzip()
        print("crc ok" if bad is None else "crc bad " + bad)


if __name__ == "__main__":
    {"make": make, "read": read}[sys.argv[1]](sys.argv[2])
