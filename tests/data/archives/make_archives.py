#!/usr/bin/env python3
"""Writes the test archives of tests/reader/tst_unzip.cpp into this folder.

Run it again after changing a case: python3 make_archives.py

Every good entry holds contents(name) below, so a test can tell exactly which
file it got. Most cases start from a good "Splits.csv" entry and then break one
thing; the comment at each case says what.
"""

import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

LOCAL_SIG = 0x04034B50
CENTRAL_SIG = 0x02014B50
END_SIG = 0x06054B50
DESCRIPTOR_SIG = 0x08074B50
ZIP64_END_SIG = 0x06064B50
ZIP64_LOCATOR_SIG = 0x07064B50

STORED, DEFLATE = 0, 8
FLAG_ENCRYPTED, FLAG_DESCRIPTOR = 0x0001, 0x0008
DOS_TIME, DOS_DATE = 0x6000, 0x5A21  # 2025-01-01 12:00
UNIX_HOST = 3 << 8


def contents(name):
    """What a good entry called `name` holds (the C++ test builds the same)."""
    return b"".join(b"%s;line %d;\r\n" % (name, i) for i in range(40))


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


class Entry:
    """One entry; `local` and `central` override header fields by name."""

    def __init__(self, name, data=None, method=DEFLATE, descriptor=None):
        self.name = name
        self.data = contents(name) if data is None else data
        self.method = method
        self.payload = deflate(self.data) if method == DEFLATE else self.data
        self.descriptor = descriptor  # None, "signed" or "unsigned"
        self.local = {}
        self.central = {}
        self.trailer = b""  # bytes after the data, inside no entry
        self.offset = 0

    def fields(self):
        return dict(version=20, flags=FLAG_DESCRIPTOR if self.descriptor else 0,
                    method=self.method, crc=zlib.crc32(self.data),
                    csize=len(self.payload), usize=len(self.data), name=self.name,
                    extra=b"")

    def local_header(self):
        f = self.fields()
        if self.descriptor:
            f.update(crc=0, csize=0, usize=0)
        f.update(self.local)
        return struct.pack("<IHHHHHIIIHH", LOCAL_SIG, f["version"], f["flags"],
                           f["method"], DOS_TIME, DOS_DATE, f["crc"], f["csize"],
                           f["usize"], len(f["name"]), len(f["extra"])) + f["name"] + f["extra"]

    def descriptor_bytes(self):
        f = self.fields()
        values = struct.pack("<III", f["crc"], f["csize"], f["usize"])
        if self.descriptor == "signed":
            return struct.pack("<I", DESCRIPTOR_SIG) + values
        return values if self.descriptor == "unsigned" else b""

    def central_record(self):
        f = self.fields()
        f.update(made_by=20, external=0, offset=self.offset)
        f.update(self.central)
        return struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIG, f["made_by"], f["version"],
                           f["flags"], f["method"], DOS_TIME, DOS_DATE, f["crc"],
                           f["csize"], f["usize"], len(f["name"]), len(f["extra"]), 0, 0, 0,
                           f["external"], f["offset"]) + f["name"] + f["extra"]


def build(entries, comment=b"", between=b"", **end):
    """The archive's bytes; `between` goes between directory and end record,
    `end` overrides end record fields."""
    out = bytearray()
    for e in entries:
        e.offset = len(out)
        out += e.local_header() + e.payload + e.descriptor_bytes() + e.trailer
    directory_offset = len(out)
    for e in entries:
        out += e.central_record()
    f = dict(disk=0, directory_disk=0, on_disk=len(entries), total=len(entries),
             size=len(out) - directory_offset, offset=directory_offset, comment=comment)
    f.update(end)
    out += between
    out += struct.pack("<IHHHHIIH", END_SIG, f["disk"], f["directory_disk"], f["on_disk"],
                       f["total"], f["size"], f["offset"], len(f["comment"])) + f["comment"]
    return bytes(out)


def splits(**kwargs):
    return Entry(b"Splits.csv", **kwargs)


def after_splits(entry):
    """A good Splits.csv first: a hostile entry after it must stop the
    extraction before anything at all is written."""
    return build([splits(), entry])


def stdlib_deflate():
    # Written by Python's own zipfile, as a second writer's view of "valid".
    path = os.path.join(HERE, "deflate.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        info = zipfile.ZipInfo("Splits.csv", date_time=(2025, 1, 1, 12, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, contents(b"Splits.csv"))


def local_changed(**fields):
    e = splits()
    e.local.update(fields)
    return build([e])


def descriptor_differs():
    # The descriptor after the data names another CRC than the directory.
    e = splits(descriptor="signed")
    e.descriptor_bytes = lambda: struct.pack("<IIII", DESCRIPTOR_SIG, 0x12345678,
                                             len(e.payload), len(e.data))
    return build([e])


def bad_crc():
    # Both headers agree on a CRC-32 that the data does not have.
    e = splits()
    e.local.update(crc=0xDEADBEEF)
    e.central.update(crc=0xDEADBEEF)
    return build([e])


def deflate_sizes(payload, usize=None):
    # Headers that agree with each other about data that is not right.
    e = splits()
    e.payload = payload
    sizes = dict(csize=len(payload))
    if usize is not None:
        sizes["usize"] = usize
    e.local.update(sizes)
    e.central.update(sizes)
    return build([e])


def overlapping_entries():
    # The first entry's size runs over the second entry's local header.
    first, second = splits(method=STORED), Entry(b"second.csv", method=STORED)
    build([first, second])
    covering = second.offset - len(first.local_header()) + 20
    for headers in (first.local, first.central):
        headers.update(csize=covering, usize=covering)
    return build([first, second])


def overlapping_directory():
    # The entry's size runs into the central directory.
    e = splits(method=STORED)
    size = len(e.payload) + 30
    e.local.update(csize=size, usize=size)
    e.central.update(csize=size, usize=size)
    return build([e])


def end_record_twice():
    # A second end record after the first: which one holds is anyone's guess.
    data = build([splits()])
    return data + data[-22:]


def end_signature_in_comment():
    # The comment holds a whole end record, but its own comment length does
    # not reach the end of the file, so it is not the end record.
    fake = struct.pack("<IHHHHIIH", END_SIG, 0, 0, 1, 1, 46, 0, 99)
    return build([splits()], comment=b"export " + fake + b" done")


def zip64_end_record():
    # A ZIP64 end record and locator before the end record, whose counts and
    # offsets carry the ZIP64 markers.
    entries = [splits()]
    plain = build(entries)
    directory_offset = entries[0].offset + len(entries[0].local_header()) + len(entries[0].payload)
    directory_size = len(plain) - 22 - directory_offset
    zip64_end = struct.pack("<IQHHIIQQQQ", ZIP64_END_SIG, 44, 45, 45, 0, 0, 1, 1,
                            directory_size, directory_offset)
    locator = struct.pack("<IIQI", ZIP64_LOCATOR_SIG, 0, directory_offset + directory_size, 1)
    return build(entries, between=zip64_end + locator, on_disk=0xFFFF, total=0xFFFF,
                 size=0xFFFFFFFF, offset=0xFFFFFFFF)


def zip64_sizes():
    # Sizes at the ZIP64 marker, the real ones in a ZIP64 extra field.
    e = splits()
    extra = struct.pack("<HHQQ", 0x0001, 16, len(e.data), len(e.payload))
    e.local.update(csize=0xFFFFFFFF, usize=0xFFFFFFFF, extra=extra, version=45)
    e.central.update(csize=0xFFFFFFFF, usize=0xFFFFFFFF, extra=extra, version=45)
    return build([e])


def flags_both(flags):
    e = splits()
    e.local.update(flags=flags)
    e.central.update(flags=flags)
    return build([e])


def method_both(method):
    e = splits()
    e.local.update(method=method)
    e.central.update(method=method)
    return build([e])


def unix_link():
    # A symbolic link entry (Unix mode 0120777) pointing out of the folder,
    # then a file meant to be written through it.
    link = Entry(b"link", data=b"..", method=STORED)
    link.central.update(made_by=UNIX_HOST | 20, external=0o120777 << 16)
    return build([splits(), link, Entry(b"link/evil.csv")])


def dot_parts():
    # "." and ".." parts that stay inside the folder are resolved.
    e = Entry(b"./a/../Splits.csv")
    e.data = e.payload = contents(b"Splits.csv")
    e.method = STORED
    return build([e])


def long_comment():
    # The longest comment there is: the end record sits at the far end of
    # the window searched for it.
    return build([splits()], comment=b"c" * 0xFFFF)


# The reader's output buffer; entries just above whole multiples of it end
# their compressed input while zlib still holds output for the next buffer.
OUTPUT_BUFFER = 256 * 1024
ONE_LETTER_SIZES = {n: n * OUTPUT_BUFFER + 100 for n in (1, 2, 3, 4)}


def one_letter(size):
    # A valid entry of one letter repeated: a few hundred bytes of Deflate
    # data that inflate to `size` bytes.
    return build([splits(data=b"x" * size)])


MIB = 1024 * 1024


def declaring(size, name=b"Splits.csv"):
    # An entry whose headers both declare `size`; its data is small.
    e = Entry(name)
    e.local.update(usize=size)
    e.central.update(usize=size)
    return e


def ratio_bomb():
    # Three entries of 30 MB of one letter each, some 29 KB compressed: the
    # sizes are within bounds, the ratio of each is not.
    return build([Entry(b"bomb-%d.csv" % i, data=b"x" * 30000000) for i in (1, 2, 3)])


def local_and_central_stored_sizes():
    # A stored entry whose compressed and uncompressed sizes differ.
    e = splits(method=STORED)
    e.local.update(usize=len(e.data) + 1)
    e.central.update(usize=len(e.data) + 1)
    return build([e])


CASES = {
    # Good archives.
    "stored.zip": lambda: build([splits(method=STORED)]),
    "subfolders.zip": lambda: build([Entry(b"a/", data=b"", method=STORED),
                                     Entry(b"a/b/x.csv"), splits()]),
    "backslash-folders.zip": lambda: build([
        Entry(b"a\\", data=b"", method=STORED),
        Entry(b"a\\b\\x.csv", data=contents(b"a/b/x.csv")), splits()]),
    "empty.zip": lambda: build([]),
    "descriptor-signed.zip": lambda: build([splits(descriptor="signed")]),
    "descriptor-unsigned.zip": lambda: build([splits(descriptor="unsigned")]),
    "end-signature-in-comment.zip": end_signature_in_comment,
    "longest-comment.zip": long_comment,
    "dot-parts.zip": dot_parts,
    **{"one-letter-%d-buffers.zip" % n: (lambda size=size: one_letter(size))
       for n, size in ONE_LETTER_SIZES.items()},
    # Not an archive, or no end record to be found.
    "zero-bytes.zip": lambda: b"",
    "shorter-than-end-record.zip": lambda: build([])[:21],
    "no-end-record.zip": lambda: build([splits()])[:-22],
    "end-record-twice.zip": end_record_twice,
    # The end record's directory bounds or counts lie.
    "directory-past-end.zip": lambda: build([splits()], offset=0x10000),
    "directory-size-past-end.zip": lambda: build([splits()], size=0x1000),
    # 0xFFFFFF00 + 0x200 wraps round to 0x100 in 32 bits.
    "directory-bounds-wrap.zip": lambda: build([splits()], offset=0xFFFFFF00, size=0x200),
    "count-too-high.zip": lambda: build([splits(), Entry(b"x.csv")], on_disk=3, total=3),
    "count-without-records.zip": lambda: build([], on_disk=1, total=1),
    "count-too-low.zip": lambda: build([splits(), Entry(b"x.csv")], on_disk=1, total=1),
    "disk-counts-differ.zip": lambda: build([splits(), Entry(b"x.csv")], on_disk=1),
    # A local header that disagrees with its directory record.
    "local-bad-signature.zip": lambda: build([splits()]).replace(b"PK\x03\x04", b"PK\x03\x05", 1),
    "local-name-differs.zip": lambda: local_changed(name=b"Splits.csx"),
    "local-method-differs.zip": lambda: local_changed(method=STORED),
    "local-size-differs.zip": lambda: local_changed(usize=5),
    "local-crc-differs.zip": lambda: local_changed(crc=0x12345678),
    "local-flags-differ.zip": lambda: local_changed(flags=FLAG_DESCRIPTOR),
    "descriptor-differs.zip": descriptor_differs,
    # Damaged data.
    "bad-crc.zip": bad_crc,
    "deflate-cut-short.zip": lambda: deflate_sizes(deflate(contents(b"Splits.csv"))[:-8]),
    "deflate-running-long.zip": lambda: deflate_sizes(deflate(contents(b"Splits.csv")) + b"tail"),
    "deflate-invalid.zip": lambda: deflate_sizes(b"\xff" * 40),
    # The data inflates to more than the declared size (a bomb's trick).
    "deflate-larger-than-declared.zip": lambda: deflate_sizes(
        deflate(contents(b"Splits.csv")), usize=100),
    "stored-sizes-differ.zip": local_and_central_stored_sizes,
    "overlapping-entries.zip": overlapping_entries,
    "entry-overlaps-directory.zip": overlapping_directory,
    # Hostile names and entries.
    "dotdot.zip": lambda: after_splits(Entry(b"../evil.csv")),
    "dotdot-deep.zip": lambda: after_splits(Entry(b"a/../../evil.csv")),
    "dotdot-folder.zip": lambda: after_splits(Entry(b"../evil/", data=b"", method=STORED)),
    "absolute.zip": lambda: after_splits(Entry(b"/tmp/vesk-unzip-absolute.csv")),
    "drive-letter.zip": lambda: after_splits(Entry(b"C:evil.csv")),
    # A backslash separates folders, as in names written on Windows; every
    # rule of the slash holds for it.
    "backslash-dotdot.zip": lambda: after_splits(Entry(b"..\\evil.csv")),
    "backslash-dotdot-deep.zip": lambda: after_splits(Entry(b"a\\..\\..\\evil.csv")),
    "backslash-dotdot-folder.zip": lambda: after_splits(
        Entry(b"..\\evil\\", data=b"", method=STORED)),
    "backslash-absolute.zip": lambda: after_splits(Entry(b"\\tmp\\vesk-unzip-absolute.csv")),
    "backslash-unc.zip": lambda: after_splits(Entry(b"\\\\server\\share\\evil.csv")),
    "backslash-drive.zip": lambda: after_splits(Entry(b"C:\\evil.csv")),
    # One file named twice, once with each separator.
    "backslash-duplicate.zip": lambda: build([
        splits(), Entry(b"a/x.csv"), Entry(b"a\\x.csv", data=contents(b"a/x.csv"))]),
    "nul-in-name.zip": lambda: after_splits(Entry(b"evil.csv\x00.txt")),
    "symlink.zip": unix_link,
    "duplicate-names.zip": lambda: build([splits(), Entry(b"Splits.csv", data=b"second\r\n")]),
    # Beyond the bounds on what one archive may make us write.
    "ratio-bomb.zip": ratio_bomb,
    "entry-declares-1gib.zip": lambda: build([declaring(1024 * MIB)]),
    "total-too-large.zip": lambda: build(
        [declaring(200 * MIB, b"part-%d.csv" % i) for i in (1, 2, 3)]),
    "deep-entry.zip": lambda: after_splits(Entry(b"d/" * 1000 + b"x.csv")),
    # Within every bound, but more than a small disk holds.
    "six-mib.zip": lambda: build([splits(data=b"x" * (6 * MIB))]),
    # What we do not read.
    "encrypted.zip": lambda: flags_both(FLAG_ENCRYPTED),
    "unknown-method.zip": lambda: method_both(12),  # bzip2
    "zip64-sizes.zip": zip64_sizes,
    "zip64-end-record.zip": zip64_end_record,
}


def main():
    stdlib_deflate()
    for name, make in CASES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
