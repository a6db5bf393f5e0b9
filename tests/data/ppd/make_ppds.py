#!/usr/bin/env python3
"""Writes the driver files (PPD) of the test queues with paper of their own.

Each file offers the sizes listed, with the first one as the default, and
passes PDF jobs to the queue's backend as they come, so a test reads back
exactly what the program sent. Run from this folder: python3 make_ppds.py
"""

MM = 72 / 25.4

# name: [(size name, label, width mm, length mm, margin mm)], default first
QUEUES = {
    "roll80": [("Roll80", "80 x 200 mm roll", 80, 200, 3)],
    "a4-default": [("A4", "A4", 210, 297, 5), ("Letter", "US Letter", 215.9, 279.4, 5)],
    "letter-default": [("Letter", "US Letter", 215.9, 279.4, 6.35), ("A4", "A4", 210, 297, 6.35)],
    # paper no results sheet fits on, as the smallest label of a label printer
    "tiny": [("Tiny", "1 x 1 mm label", 1, 1, 0)],
}


def points(value):
    return f"{value * MM:.2f}"


def ppd(name, sizes):
    default = sizes[0][0]
    lines = [
        '*PPD-Adobe: "4.3"',
        '*FormatVersion: "4.3"',
        '*FileVersion: "1.0"',
        "*LanguageVersion: English",
        "*LanguageEncoding: ISOLatin1",
        f'*PCFileName: "{name[:8].upper()}.PPD"',
        '*Manufacturer: "Vesk Test"',
        f'*Product: "({name})"',
        f'*ModelName: "Vesk Test {name}"',
        f'*ShortNickName: "Vesk Test {name}"',
        f'*NickName: "Vesk Test {name}"',
        '*PSVersion: "(3010.000) 0"',
        '*LanguageLevel: "3"',
        "*ColorDevice: False",
        "*DefaultColorSpace: Gray",
        "*FileSystem: False",
        '*Throughput: "1"',
        "*LandscapeOrientation: Plus90",
        "*TTRasterizer: Type42",
        '*cupsVersion: 2.4',
        '*cupsFilter: "application/pdf 0 -"',
        "*OpenUI *PageSize/Media Size: PickOne",
        "*OrderDependency: 10 AnySetup *PageSize",
        f"*DefaultPageSize: {default}",
    ]
    for size, label, width, length, _ in sizes:
        lines.append(f'*PageSize {size}/{label}: "<</PageSize[{points(width)} {points(length)}]>>setpagedevice"')
    lines += ["*CloseUI: *PageSize", "*OpenUI *PageRegion: PickOne",
              "*OrderDependency: 10 AnySetup *PageRegion", f"*DefaultPageRegion: {default}"]
    for size, label, width, length, _ in sizes:
        lines.append(f'*PageRegion {size}/{label}: "<</PageSize[{points(width)} {points(length)}]>>setpagedevice"')
    lines += ["*CloseUI: *PageRegion", f"*DefaultImageableArea: {default}"]
    for size, label, width, length, margin in sizes:
        lines.append(f'*ImageableArea {size}/{label}: "{points(margin)} {points(margin)} '
                     f'{points(width - margin)} {points(length - margin)}"')
    lines.append(f"*DefaultPaperDimension: {default}")
    for size, label, width, length, _ in sizes:
        lines.append(f'*PaperDimension {size}/{label}: "{points(width)} {points(length)}"')
    return "\n".join(lines) + "\n"


for name, sizes in QUEUES.items():
    with open(f"{name}.ppd", "w", newline="\n") as out:
        out.write(ppd(name, sizes))
