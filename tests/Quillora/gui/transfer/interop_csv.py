# The independent side of the delimited text tests: Python's csv module reads or writes a
# file, and rows travel to and from the C++ test as lines of fields, each field "x" and
# the hexadecimal of its UTF-8 bytes, fields separated by blanks.
#   interop_csv.py write ROWS CSV DELIMITER   rows -> csv.writer
#   interop_csv.py read CSV ROWS DELIMITER    csv.reader -> rows
import csv
import sys


def decode(line):
    return [bytes.fromhex(field[1:]).decode("utf-8") for field in line.split(" ")] if line else []


def encode(row):
    return " ".join("x" + field.encode("utf-8").hex() for field in row)


def main():
    mode, source, target, delimiter = sys.argv[1:5]
    delimiter = "\t" if delimiter == "tab" else ","
    if mode == "write":
        with open(source, encoding="ascii") as rows, open(target, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out, delimiter=delimiter)
            for line in rows.read().split("\n")[:-1]:
                writer.writerow(decode(line))
    else:
        with open(source, newline="", encoding="utf-8") as data, open(target, "w", encoding="ascii") as rows:
            for row in csv.reader(data, delimiter=delimiter):
                rows.write(encode(row) + "\n")


if __name__ == "__main__":
    main()
