#!/usr/bin/python3
"""Writes the release zip: the same bytes from the same files, whenever and
wherever it is made.

Entries are stored in name order, deflated at level 9, all with the one time
that TIME_FILE holds (seconds since 1970, source_date.cmake), with no extra
fields and no file modes of this machine. The zip is written beside its
destination and then moved there, so a reader never sees half of one.

    make_zip.py --output ZIP --time-file FILE --entry NAME=FILE [--entry NAME=FILE ...]
"""

import argparse
import os
import sys
import time
import zipfile
from pathlib import Path

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a zip can hold
FILE_ATTRIBUTE_ARCHIVE = 0x20


def write_zip(output, entries, seconds):
    # A zip holds local time without a zone, in steps of two seconds: UTC, made even.
    stamp = time.gmtime(max(seconds, ZIP_EPOCH) // 2 * 2)[:6]
    temporary = output.with_name(output.name + ".tmp")
    with zipfile.ZipFile(temporary, "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Made on "MS-DOS and Windows", with only the archive attribute
            # that Windows gives every new file: no Unix modes of this machine.
            info.create_system = 0
            info.external_attr = FILE_ATTRIBUTE_ARCHIVE
            archive.writestr(info, entries[name].read_bytes(), compresslevel=9)
    os.replace(temporary, output)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", type=Path, required=True)
    parser.add_argument("--time-file", type=Path, required=True)
    parser.add_argument("--entry", action="append", required=True, help="NAME=FILE")
    arguments = parser.parse_args()
    entries = {}
    for item in arguments.entry:
        name, _, file = item.partition("=")
        if not name or not file or name in entries:
            sys.exit(f"make_zip: bad or repeated entry {item!r}")
        entries[name] = Path(file)
    write_zip(arguments.output, entries, int(arguments.time_file.read_text().strip()))


if __name__ == "__main__":
    main()
