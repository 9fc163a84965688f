"""The atlas predicts the run: on random folders, what the atlas says of each
file is what a real run of bermifier then does to it (answering A where it
asks), up to and including the file where the run stops."""

import html
import os
import random
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixtures  # noqa: E402

FOLDERS = int(os.environ.get("ATLAS_RANDOM_FOLDERS", "80"))
SEED = int(os.environ.get("ATLAS_RANDOM_SEED", "14"))

ROW = re.compile(r'<tr id="[^"]*" class="[^"]*" data-outcome="([a-z-]+)" data-rank="\d+" data-kind="(map|pdt)">'
                 r'<td>\d+</td><td class="name">(?:<a href="#[^"]*">)?(.*?)(?:</a>)?</td><td class="outcome">(.*?)</td>')
WRITTEN = {"section-added", "asked-current", "asked-stale", "patched", "already-patched"}
ASKED = {"asked-current", "asked-stale"}


def hex_row(rng, width, bad):
    row = "".join(rng.choice("0123456789ABCDEFabcdef" if rng.random() < 0.3 else "0123456789") for _ in range(width))
    if bad and width:
        at = rng.randrange(width)
        row = row[:at] + rng.choice("G z-") + row[at + 1:]
    return row


def random_map(rng):
    """Lines of a map that may be of any kind, and may stop a run in any of its ways."""
    kind = rng.random()
    if kind < 0.06:
        return []
    if kind < 0.14:
        return ["0"] + ([rng.choice(["big.map", "  odd name ", "x.map"])] if rng.random() < 0.8 else [])
    if kind < 0.2:
        return [rng.choice(["2", "", " 1", "01", "1 "])]
    width, height = rng.randint(0, 6), rng.randint(0, 5)
    fault = rng.random() * 2.5  # below 0.22 a fault, one run in five or so
    header = f"{width} {height} {rng.randint(-50, 500)}"
    if fault < 0.04:
        header = rng.choice([f"{width}  {height} 1", f"{width} {height}", f"{width}\t{height} 1", f"$x {height} 1"])
    elif fault < 0.07:
        header = f"-{width or 1} {height} 0"
    elif fault < 0.1:
        return ["1"]
    lines = ["1", header] + [f"data {i}" for i in range(height + 2)]
    lines += [hex_row(rng, width if not (0.1 <= fault < 0.14) else max(0, width - 1), 0.14 <= fault < 0.18)
              for _ in range(height)]
    if 0.18 <= fault < 0.22:
        lines = lines[:rng.randint(2, len(lines))]
    if rng.random() < 0.45:
        rows = height if rng.random() < 0.85 else rng.randint(0, height)
        lines += [rng.choice(["m", "M"])]
        lines += ["".join(chr(rng.randint(32, 95)) for _ in range(width if rng.random() < 0.9 else width - 1))
                  for _ in range(rows)]
    if rng.random() < 0.8:
        lines.append(rng.choice(["x", "X"]))
    if rng.random() < 0.8:
        lines.append("end")
    return lines


def random_pdt(rng):
    count = rng.choice([17] * 12 + [20, 20, 16, 9, 3, 0])
    word13 = rng.choice(["0", "0", "7", "250"])
    return [" ".join(["w"] * 12 + [word13, "z"]) if i in (7, 8, 9, 16) else f"line {i}" for i in range(count)]


def random_folder(rng, folder):
    """LF line ends everywhere: whatever a run saves changes its bytes (to CR LF)."""
    names = set()
    for _ in range(rng.randint(1, 8)):
        is_map = rng.random() < 0.75
        name = f"{rng.choice(['a', 'b', 'map', 'Z', 'x y'])}{rng.randint(0, 99)}.{'map' if is_map else 'pdt'}"
        if name.lower() in names:
            continue
        names.add(name.lower())
        lines = random_map(rng) if is_map else random_pdt(rng)
        fixtures.write(folder, name, "".join(line + "\n" for line in lines))
    # Now and then a second name for a file through a symbolic link: the run
    # writes through it, so the later name reads what the earlier one got.
    for name in sorted(names):
        if rng.random() < 0.12:
            link = "link-" + name
            os.symlink(next(n for n in os.listdir(folder) if n.lower() == name), os.path.join(folder, link))


def predictions(page):
    return [(outcome, kind, html.unescape(name.replace("<wbr>", "")), html.unescape(text))
            for outcome, kind, name, text in ROW.findall(page)]


class AtlasPredictsTheRun(unittest.TestCase):
    def test_random_folders(self):
        stops = outcomes = 0
        seen = set()
        for number in range(FOLDERS):
            rng = random.Random(SEED * 100003 + number)
            folder = fixtures.fresh_folder(f"random-{number}")
            random_folder(rng, folder)
            with self.subTest(folder=number, seed=SEED):
                found = self.check(folder)
                seen.update(outcome for outcome, *_ in found)
                stops += any(outcome == "stops" for outcome, *_ in found)
                outcomes += len(found)
        # The generator must reach every outcome, or the comparison proves little.
        self.assertEqual(seen, WRITTEN | {"empty", "submap", "corrupt", "stops", "not-reached"})
        self.assertGreater(self.links, 0)
        print(f"{FOLDERS} folders, {outcomes} files, {stops} runs that stop", file=sys.stderr)

    links = 0

    def check(self, folder):
        AtlasPredictsTheRun.links += sum(os.path.islink(os.path.join(folder, n)) for n in os.listdir(folder))
        page = fixtures.read_text(fixtures.atlas(folder, folder + ".html"))
        predicted = predictions(page)
        order = fixtures.scan_order(folder)
        self.assertEqual([name for _, _, name, _ in predicted], order)
        # Through links, a file's bytes as the entry reads them.
        before = {name: fixtures.read(os.path.join(folder, name)) for name in order}
        run = fixtures.run_bermifier(folder)
        stdout = run.stdout.decode("utf-8", "replace")
        stop = [text for outcome, _, _, text in predicted if outcome == "stops"]
        if stop:
            self.assertEqual(run.returncode, 217, stdout)
            error_line = run.stderr.decode("utf-8", "replace").splitlines()[1]
            # The run's own message, then where in the file, in brackets.
            said = stop[0].split("stops the run: ", 1)[1]
            self.assertEqual(error_line, said[:len(error_line)])
            rest = said[len(error_line):]
            self.assertTrue(rest == "" or rest.startswith(" ("), said)
            self.assertTrue(stop[0].startswith("first stop: "), stop[0])
        else:
            self.assertEqual(run.returncode, 0, run.stderr)
        written = {os.path.realpath(os.path.join(folder, name)) for outcome, _, name, _ in predicted
                   if outcome in WRITTEN}
        for outcome, kind, name, text in predicted:
            changed = fixtures.read(os.path.join(folder, name)) != before[name]
            # A name whose file was written under another name changed too.
            self.assertEqual(changed, os.path.realpath(os.path.join(folder, name)) in written,
                             f"{name}: predicted {outcome} ({text})")
            entry = ".\\" + name
            messages = {
                "empty": f"Map {entry} is empty! Skipping...",
                "corrupt": f"Map file {entry} contains corrupted data and was skipped.",
                "processed anyway": f"Map file \"{entry}\" already contained embankments but was processed anyway.",
            }
            for key, message in messages.items():
                expected = outcome == key or (key == "processed anyway" and (
                    outcome in ASKED or (outcome == "stops" and text.removeprefix("first stop: ").startswith("asked"))))
                self.assertEqual(message in stdout, expected, f"{name}: predicted {outcome}, message {message!r}")
            if outcome == "submap":
                parent = text[len("submap of "):-len(": ignored")]
                self.assertIn(f"Map file {entry} is a submap of {parent} and was not processed.", stdout)
            if kind == "pdt":
                self.assertEqual(f"PDT file {entry} successfully processed." in stdout, outcome in WRITTEN, name)
        return predicted


if __name__ == "__main__":
    unittest.main(verbosity=2)
