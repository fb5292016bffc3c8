# Python's side of bench_transfer: the same rows as the C++ side, written with
# csv.DictWriter or read with csv.DictReader; prints the seconds of the work alone
# (interpreter start and row generation not counted) and a checksum of what it read.
#   bench_transfer.py export PATH ROWS | import PATH
import csv
import sys
import time

COLUMNS = ["Email", "First", "Last", "Notes", "Company", "City", "Phone", "Active"]


def row(i):
    if i % 10 == 0:
        notes = 'said "hi", twice %d' % i
    elif i % 10 == 1:
        notes = "line one\nline two %d" % i
    else:
        notes = "note %d" % i
    return {
        "Email": "user%d@example.org" % i,
        "First": "Anna" if i % 3 else "\u00c9mile",
        "Last": "Berg%d" % (i % 97),
        "Notes": notes,
        "Company": "Company %d, AB" % (i % 1000),
        "City": "G\u00f6teborg",
        "Phone": "+46 31 %06d" % i,
        "Active": str(i % 2),
    }


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "export":
        rows = [row(i) for i in range(int(sys.argv[3]))]
        start = time.perf_counter()
        with open(path, "w", newline="", encoding="utf-8") as out:
            csv.DictWriter(out, fieldnames=COLUMNS).writerows(rows)
        print("%.6f 0" % (time.perf_counter() - start))
    else:
        start = time.perf_counter()
        count = 0
        size = 0
        with open(path, newline="", encoding="utf-8") as data:
            for record in csv.DictReader(data, fieldnames=["Column %d" % (i + 1) for i in range(len(COLUMNS))]):
                count += 1
                size += sum(len(value.encode("utf-8")) for value in record.values())
        print("%.6f %d %d" % (time.perf_counter() - start, count, size))


main()
