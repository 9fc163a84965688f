"""Scenario folders for the atlas tests, written file by file, and the
programs under test (paths from the environment CTest sets)."""

import os
import shutil
import subprocess
import tempfile

RENDER = os.environ.get("BERMIFIER_RENDER", "bermifier-render")
BERMIFIER = os.environ.get("BERMIFIER_PROGRAM", "bermifier")
OUT = os.environ.get("ATLAS_TEST_OUTPUT", tempfile.gettempdir())

# The SVG picture's colours; the page must paint the same.
ELEVATION_COLOURS = ["#349d71", "#38a75d", "#42af46", "#69b344", "#8bb83d", "#acba36", "#caba2b", "#deb744",
                     "#e1ac52", "#dea265", "#da966a", "#d08e72", "#c6a195", "#c4bab4", "#ced2d5", "#eeeeee"]
EMBANKMENT = "#5c000d"
STALE = "#221173"
SIDE_NAMES = ["up", "up-right", "down-right", "down", "down-left", "up-left"]


def main_map(elevations, section=None, checksum=100, line_end="\r\n"):
    """A main map of those elevation rows, with an embankment section when given."""
    height = len(elevations)
    width = len(elevations[0]) if height else 0
    lines = ["1", f"{width} {height} {checksum}"] + [f"other {i}" for i in range(height + 2)] + list(elevations)
    if section is not None:
        lines += ["m"] + list(section)
    lines += ["x", "end"]
    return line_end.join(lines) + line_end


def pdt(word13="7", lines=17, line_end="\r\n"):
    words = " ".join(["w"] * 12 + [word13, "tail"])
    return line_end.join(words if i in (7, 8, 9, 16) else f"line {i}" for i in range(lines)) + line_end


def write(folder, name, text):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(text.encode("utf-8") if isinstance(text, str) else text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def fresh_folder(name):
    path = os.path.join(OUT, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def scan_order(folder):
    """Maps, then parameter files, in the listing's order, as the run takes them."""
    names = [n for n in os.listdir(folder) if not os.path.isdir(os.path.join(folder, n))]
    return ([n for n in names if n.lower().endswith(".map")] +
            [n for n in names if n.lower().endswith(".pdt")])


def run_bermifier(folder, stdin=b"\nA\n\n\n\n", switches=("/V",)):
    return subprocess.run([BERMIFIER, *switches], cwd=folder, input=stdin, capture_output=True, timeout=120)


def processed(text):
    """The map as a real run of bermifier writes it: its section is current."""
    folder = tempfile.mkdtemp(prefix="atlas-processed-", dir=OUT)
    try:
        write(folder, "a.map", text)
        run = run_bermifier(folder)
        assert run.returncode == 0, run.stderr
        return read(os.path.join(folder, "a.map")).decode()
    finally:
        shutil.rmtree(folder)


def section_rows(text):
    lines = text.split("\r\n")
    width, height = (int(v) for v in lines[1].split()[:2])
    m = [l.lower() for l in lines].index("m")
    return [row[:width] for row in lines[m + 1:m + 1 + height]]


def elevation_rows(text):
    lines = text.split("\r\n")
    height = int(lines[1].split()[1])
    return lines[height + 4:2 * height + 4]


PLAIN = main_map(["0123", "4567", "89AB"])
SHORT_SECTION = main_map(["0123", "4567", "89AB"], section=["    "])


def with_section(text, rows):
    lines = text.split("\r\n")
    m = [l.lower() for l in lines].index("m")
    lines[m + 1:m + 1 + len(rows)] = rows
    return "\r\n".join(lines)


def every_outcome(folder):
    """One file of each outcome a run that reaches its end can have."""
    current = processed(PLAIN)
    rows = section_rows(current)
    stale_rows = [rows[0][:1] + chr(ord(rows[0][1]) ^ 1) + rows[0][2:], rows[1],
                  rows[2][:2] + ("_" if rows[2][2] != "_" else " ") + rows[2][3:]]
    write(folder, "plain.map", PLAIN)
    write(folder, "current.map", current)
    write(folder, "stale.map", with_section(current, stale_rows))
    write(folder, "empty.map", "")
    write(folder, "sub.map", "0\r\nbig.map\r\n")
    write(folder, "corrupt.map", "2\r\n")
    write(folder, "p.pdt", pdt("7"))
    write(folder, "done.pdt", pdt("0"))
    write(folder, "plain.map.bak", PLAIN)
    os.mkdir(os.path.join(folder, "current.map.bak"))
    return {"current": current, "stale_rows": stale_rows}


def stops_at_header(folder):
    write(folder, "a.map", PLAIN)
    write(folder, "bad.map", main_map(["0123"]).replace("4 1 100", "4 x 100"))
    write(folder, "c.map", PLAIN)
    write(folder, "p.pdt", pdt())


def stops_at_pdt(folder):
    write(folder, "a.map", PLAIN)
    write(folder, "short.pdt", pdt(lines=10))
    write(folder, "p.pdt", pdt())


HOSTILE_MAP = "<img src=x onerror=alert(1)>.map"
HOSTILE_PDT = "\"><svg onload=alert(3)>.pdt"
HOSTILE_PARENT = "</script><script>document.title='ran'</script>"


def hostile(folder):
    write(folder, HOSTILE_MAP, PLAIN.replace("other 0", "</script><script>document.title='ran'</script>"))
    write(folder, "sub.map", f"0\r\n{HOSTILE_PARENT}\r\n")
    write(folder, HOSTILE_PDT, pdt())


def atlas(folder, output):
    run = subprocess.run([RENDER, folder, "-o", output], capture_output=True, timeout=300)
    assert run.returncode == 0, run.stderr
    return output


LONG_NAME = "northern_river_crossing-spring.offensive_with_reinforcements.map"


def many_maps(folder, count=40):
    """Small maps enough that the page is many screens long."""
    for k in range(count):
        rows = ["".join("0123456789ABCDEF"[(c + r + k) % 16] for c in range(8)) for r in range(6)]
        write(folder, f"m{k:03d}.map", main_map(rows))


def large_map(folder):
    """One map of 240 by 160 hexes in broad bands of elevation: painted pixel by pixel when fitted."""
    rows = ["".join("0123456789ABCDEF"[(c * 7 + r * 3) // 20 % 16] for c in range(240)) for r in range(160)]
    write(folder, "big.map", main_map(rows))
    return rows


def awkward_names(folder):
    """Names a link has to spell: a space, a colon, a hash, a percent and a byte that is not UTF-8."""
    for name in ("a b.map", "x:c1r2.map", "50%#.map", LONG_NAME):
        write(folder, name, PLAIN)
    write(folder, b"bad\xff.map".decode("utf-8", "surrogateescape"), PLAIN)
