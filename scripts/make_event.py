#!/usr/bin/env python3
"""Writes a realistic "Vesk" folder, as the results program leaves it during an
event, under a given home folder:

    Vesk/Vesk.csv                     index: first line names the current folder
    Vesk/<folder>/Competition.csv     header line of the current competition
    Vesk/<older folder>/Competition.csv
    Vesk/upload.zip                   Deflate archive holding <splits>.csv

The splits file has a header line and one line per competitor, fields separated
by ";", text fields in double quotes, CR LF line ends, Latin-1 bytes. Lines come
class by class, finished competitors by place, then those without a valid
result, then those still out in the forest.

The same seed always gives the same competitors; --finished only decides how
many of them (in order of their finish on the clock) have a result so far, so a
demo can call this again with a growing fraction.

    python3 scripts/make_event.py --home /tmp/demo-home --competitors 500 --seed 7
    python3 -c 'import make_event; make_event.write_event("/tmp/h", competitors=50)'
"""

import argparse
import io
import os
import random
import sys
import tempfile
import zipfile

ENCODING = "latin-1"
CRLF = "\r\n"
ARCHIVE_TIME = (2024, 4, 14, 12, 0, 0)

# Field positions that the printer reads; every other field is filler that the
# results program writes too.
F_SURNAME, F_FIRST = 3, 4
F_TIME, F_STATUS = 11, 12
F_CLUB = 15
F_SECTION_KEY = 18
F_SCORE, F_GROSS, F_PENALTY = 20, 21, 22
F_CLASS, F_KIND = 23, 24
F_PLACE = 43

SPLITS_HEADER = [
    "Bib", "Chip", "Id", "Surname", "First name", "Born", "Sex", "Heat",
    "Non-competitive", "Start", "Finish", "Time", "Status", "Club id",
    "Club short", "Club", "Country", "Class id", "Class", "Class long",
    "Score", "Gross", "Penalty", "Class name", "Kind", "Num1", "Num2", "Num3",
    "Text1", "Text2", "Text3", "Address", "Street", "Line2", "Postcode",
    "Town", "Phone", "Mobile", "Email", "Rented", "Start fee", "Paid",
    "Course", "Place", "Course id", "km", "Climb", "Controls",
]
assert SPLITS_HEADER.index("Place") == F_PLACE

STATUS_OK, STATUS_DNS, STATUS_DNF, STATUS_MP, STATUS_DSQ = "0", "1", "2", "3", "4"

# (class, long name, share of the field, course km, controls, score event)
CLASSES = [
    ("M21E", "Men Elite", 10, 11.2, 24, False),
    ("W21E", "Women Elite", 8, 8.4, 20, False),
    ("M35", "Men 35", 7, 8.9, 21, False),
    ("W35", "Women 35", 6, 6.7, 17, False),
    ("M50", "Men 50", 7, 6.7, 17, False),
    ("W50", "Women 50", 5, 5.1, 14, False),
    ("M16", "Boys 16", 5, 5.1, 14, False),
    ("W16", "Girls 16", 5, 4.3, 12, False),
    ("M12", "Boys 12", 3, 2.4, 8, False),
    ("W12", "Girls 12", 3, 2.4, 8, False),
    ("Open Long", "Open long course", 6, 7.5, 19, False),
    ("Open Short", "Open short course", 6, 3.6, 10, False),
    ("Score 60", "Score 60 minutes", 8, 0.0, 30, True),
]
SCORE_LIMIT_SECONDS = 60 * 60

FIRST_NAMES = [
    "Anna", "Erik", "Sébastien", "Åsa", "Jürgen", "Søren", "Maria", "Lars",
    "Chloé", "Björn", "Élodie", "Mikkel", "Ingrid", "Jean Paul", "Zoë",
    "Ole", "Kirsten", "Hélène", "Tomás", "Marta", "Jens", "Siobhán", "Niklas",
    "Eva", "André", "Astrid", "Henrik", "Lise Lotte", "Paulo", "Grete",
]
SURNAMES = [
    "Hansen", "Müller", "Strauß", "Sørensen", "Ødegård", "Lefèvre", "Nilsson",
    "Åberg", "Johansson", "O'Brien", "Brønnum", "Dubois", "Holm", "Schäfer",
    "Karlsson", "Nørgaard", "Garçon", "Lindqvist", "Van der Berg", "Østergaard",
    "Fischer", "Pettersen", "Bækgaard", "Rossi", "Andersen", "Jørgensen",
    "Wright", "MacLeod", "Fernández", "Kowalski",
]
# (short, club); "ZIR" stands for "no club" in the results program.
CLUBS = [
    ("HOK", "Hjørring OK"), ("SOK", "Silkeborg OK"), ("TÄB", "Täby OK"),
    ("FIF", "Fredrikstad IF"), ("OKK", "OK Kristiansand"), ("TRO", "Tromsø OL"),
    ("KOL", "Köln Orienteering"), ("LYO", "Lyon CO"), ("ZIR", "ZIR"),
    ("BOK", "Bergen OK"), ("AAR", "Aarhus 1900"), ("GOT", "Göteborg SK"),
]
COUNTRIES = ["DEN", "NOR", "SWE", "GER", "FRA", "GBR"]


def clock(seconds):
    """Running time as the results program shows it: mm:ss under an hour."""
    hours, rest = divmod(int(seconds), 3600)
    minutes, secs = divmod(rest, 60)
    if hours:
        return f"{hours}:{minutes:02d}:{secs:02d}"
    return f"{minutes:02d}:{secs:02d}"


def day_clock(seconds):
    hours, rest = divmod(int(seconds), 3600)
    minutes, secs = divmod(rest, 60)
    return f"{hours:02d}:{minutes:02d}:{secs:02d}"


def quoted(text):
    return f'"{text}"'


def make_competitors(count, rng):
    """Everyone entered, with the result each will end up with."""
    weights = [c[2] for c in CLASSES]
    competitors = []
    for number in range(1, count + 1):
        cls = rng.choices(CLASSES, weights)[0]
        name, _, _, km, controls, score = cls
        status = rng.choices(
            [STATUS_OK, STATUS_DNS, STATUS_DNF, STATUS_MP, STATUS_DSQ],
            [92, 3, 2, 2, 1])[0]
        start = 10 * 3600 + rng.randrange(0, 3 * 3600, 60)
        if score:
            running = rng.randint(40 * 60, 66 * 60)
        else:
            running = int(km * rng.uniform(330, 720)) + rng.randint(0, 300)
        competitors.append({
            "bib": number,
            "chip": 2000000 + rng.randrange(10 ** 6),
            "first": rng.choice(FIRST_NAMES),
            "surname": rng.choice(SURNAMES),
            "born": rng.randint(1950, 2012),
            "sex": "F" if name.startswith("W") else "M",
            "club": rng.choice(CLUBS),
            "country": rng.choice(COUNTRIES),
            "class": cls,
            "status": status,
            "start": start,
            "running": running,
            "punched": rng.randint(controls // 2, controls) if score else controls,
            "splits": sorted(rng.sample(range(1, running), min(controls, running - 1))),
        })
    # Even a small field shows every status, so a demo page has each kind of row.
    if count >= 10:
        for status in (STATUS_DNS, STATUS_DNF, STATUS_MP, STATUS_DSQ):
            if all(c["status"] != status for c in competitors):
                rng.choice([c for c in competitors if c["status"] == STATUS_OK])["status"] = status
    return competitors


def score_of(c):
    """(score, gross, penalty): 10 points a control, 2 a started minute late."""
    gross = 10 * c["punched"]
    late = max(0, c["running"] - SCORE_LIMIT_SECONDS)
    penalty = 2 * -(-late // 60)
    return max(0, gross - penalty), gross, penalty


def mark_finished(competitors, fraction):
    """The first share of competitors by clock time (finish, or start for
    non-starters) have a result."""
    def known_at(c):
        return c["start"] if c["status"] == STATUS_DNS else c["start"] + c["running"]

    order = sorted(competitors, key=lambda c: (known_at(c), c["bib"]))
    done = round(len(order) * max(0.0, min(1.0, fraction)))
    for index, c in enumerate(order):
        c["finished"] = index < done


def rank_class(members, score_event):
    """Places within one class: ties share a place; order of the export."""
    def sort_key(c):
        if score_event:
            return (-score_of(c)[0], c["running"], c["bib"])
        return (c["running"], c["bib"])

    ok = sorted((c for c in members if c["finished"] and c["status"] == STATUS_OK), key=sort_key)
    places = {}
    previous, place = None, 0
    for position, c in enumerate(ok, start=1):
        key = sort_key(c)[:-1]
        if key != previous:
            place, previous = position, key
        places[c["bib"]] = place
    not_ok = sorted((c for c in members if c["finished"] and c["status"] != STATUS_OK),
                    key=lambda c: c["bib"])
    out = sorted((c for c in members if not c["finished"]), key=lambda c: c["bib"])
    return ok + not_ok + out, places


def splits_line(c, place):
    name, long_name, _, km, controls, score_event = c["class"]
    club_short, club = c["club"]
    finished = c["finished"]
    status = c["status"] if finished else STATUS_OK
    ran = finished and status != STATUS_DNS
    score, gross, penalty = score_of(c) if score_event and ran else (0, 0, 0)
    fields = [""] * len(SPLITS_HEADER)
    fields[0] = str(c["bib"])
    fields[1] = str(c["chip"])
    fields[2] = quoted(f"DB{c['bib']:06d}")
    fields[F_SURNAME] = quoted(c["surname"])
    fields[F_FIRST] = quoted(c["first"])
    fields[5] = str(c["born"])
    fields[6] = quoted(c["sex"])
    fields[8] = "0"
    fields[9] = quoted(day_clock(c["start"]))
    fields[10] = quoted(day_clock(c["start"] + c["running"]) if ran else "")
    fields[F_TIME] = quoted(clock(c["running"]) if ran else "")
    fields[F_STATUS] = status
    fields[13] = str(CLUBS.index(c["club"]) + 1)
    fields[14] = quoted(club_short)
    fields[F_CLUB] = quoted(club)
    fields[16] = quoted(c["country"])
    fields[17] = str(CLASSES.index(c["class"]) + 1)
    fields[F_SECTION_KEY] = quoted(name)
    fields[19] = quoted(long_name)
    fields[F_SCORE] = str(score) if score_event else ""
    fields[F_GROSS] = str(gross) if score_event else ""
    fields[F_PENALTY] = str(penalty) if score_event else ""
    fields[F_CLASS] = quoted(name)
    fields[F_KIND] = quoted("Score" if score_event else "Normal")
    fields[39] = "0"
    fields[40] = "120"
    fields[41] = "X"
    fields[42] = quoted(name if not score_event else "Score")
    fields[F_PLACE] = str(place) if place else ""
    fields[44] = str(CLASSES.index(c["class"]) + 1)
    fields[45] = f"{km:.1f}"
    fields[46] = str(int(km * 25))
    punches = c["splits"][: c["punched"]] if ran else []
    fields[47] = str(len(punches))
    for number, at in enumerate(punches, start=1):
        fields.append(str(30 + number))
        fields.append(quoted(clock(at)))
    return ";".join(fields)


def splits_text(competitors):
    lines = [";".join(SPLITS_HEADER)]
    for cls in CLASSES:
        members = [c for c in competitors if c["class"] is cls]
        ordered, places = rank_class(members, cls[5])
        lines.extend(splits_line(c, places.get(c["bib"])) for c in ordered)
    return CRLF.join(lines) + CRLF


def competition_line(title, subtitle, splits_name, number):
    fields = [""] * 36
    fields[0] = str(number)
    fields[1] = quoted(title)
    fields[2] = quoted("14.04.2024")
    fields[3] = quoted("Hjørring OK")
    fields[4] = quoted("Long distance")
    fields[10] = "1"
    fields[20] = quoted(subtitle)
    fields[25] = "60"
    fields[31] = splits_name
    fields[33] = quoted("Provisional")
    return ";".join(fields) + CRLF


def write_atomically(path, data):
    """Replace the file whole, so a program reading meanwhile never sees half."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    fd, partial = tempfile.mkstemp(dir=folder, prefix=".partial-")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
        os.chmod(partial, 0o644)
        os.replace(partial, path)
    except BaseException:
        os.unlink(partial)
        raise


def archive_bytes(entry_name, data):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        info = zipfile.ZipInfo(entry_name, date_time=ARCHIVE_TIME)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        archive.writestr(info, data)
    return buffer.getvalue()


def write_event(home, competitors=60, seed=1, finished=1.0,
                title="Lakeside Spring Cup 2024",
                subtitle="Middle distance, Hørsholm Forest",
                folder="Spring Cup 2024", splits_name="springcup"):
    """Writes the Vesk folder under `home` and returns the upload archive's path."""
    rng = random.Random(seed)
    field = make_competitors(competitors, rng)
    mark_finished(field, finished)

    vesk = os.path.join(home, "Vesk")
    index = f"{folder},14.04.2024{CRLF}Autumn Night 2023,02.11.2023{CRLF}"
    write_atomically(os.path.join(vesk, "Vesk.csv"), index.encode(ENCODING))
    write_atomically(os.path.join(vesk, folder, "Competition.csv"),
                     competition_line(title, subtitle, splits_name, 3).encode(ENCODING))
    write_atomically(os.path.join(vesk, "Autumn Night 2023", "Competition.csv"),
                     competition_line("Autumn Night 2023", "Night sprint", "autumn", 2)
                     .encode(ENCODING))
    archive = os.path.join(vesk, "upload.zip")
    write_atomically(archive, archive_bytes(f"{splits_name}.csv",
                                            splits_text(field).encode(ENCODING)))
    return archive


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--home", required=True, help="home folder to write Vesk/ into")
    parser.add_argument("--competitors", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--finished", type=float, default=1.0,
                        help="share of competitors with a result so far (0 to 1)")
    parser.add_argument("--title", default="Lakeside Spring Cup 2024")
    args = parser.parse_args(argv)
    if args.competitors < 0:
        parser.error("--competitors must not be negative")
    print(write_event(args.home, competitors=args.competitors, seed=args.seed,
                      finished=args.finished, title=args.title))


if __name__ == "__main__":
    main(sys.argv[1:])
