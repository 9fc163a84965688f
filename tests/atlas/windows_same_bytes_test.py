"""The Windows build, under Wine, writes the same atlas as the POSIX build.

Each build lists a folder in its system's order (Windows sorts by name, a
POSIX file system by what it keeps), and the atlas, like the run, keeps that
order. So each folder here holds at most one map and one parameter file,
whose order is the same everywhere: maps first."""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixtures  # noqa: E402

WINDOWS_RENDER = os.environ["BERMIFIER_WINDOWS_RENDER"]


def one_map_folders():
    """Every outcome of the fixtures, a map and a parameter file at a time."""
    source = fixtures.fresh_folder("win-source")
    fixtures.every_outcome(source)
    folders = {}
    pdts = ["p.pdt", "done.pdt"]
    for k, name in enumerate(["plain.map", "current.map", "stale.map", "empty.map", "sub.map", "corrupt.map"]):
        folder = fixtures.fresh_folder(f"win-{name[:-4]}")
        for file in (name, pdts[k % 2]):
            shutil.copy(os.path.join(source, file), folder)
        if os.path.isfile(os.path.join(source, name + ".bak")):
            shutil.copy(os.path.join(source, name + ".bak"), folder)
        elif os.path.isdir(os.path.join(source, name + ".bak")):
            os.mkdir(os.path.join(folder, name + ".bak"))
        folders[os.path.basename(folder)] = folder
    stop = fixtures.fresh_folder("win-stop-at-header")
    fixtures.write(stop, "bad.map", fixtures.main_map(["0123"]).replace("4 1 100", "4 x 100"))
    fixtures.write(stop, "p.pdt", fixtures.pdt())
    folders["win-stop-at-header"] = stop
    stop = fixtures.fresh_folder("win-stop-at-pdt")
    fixtures.write(stop, "a.map", fixtures.PLAIN)
    fixtures.write(stop, "short.pdt", fixtures.pdt(lines=10))
    folders["win-stop-at-pdt"] = stop
    return folders


class WindowsBuildWritesTheSameAtlas(unittest.TestCase):
    def test_fixture_folders(self):
        for name, folder in one_map_folders().items():
            with self.subTest(name):
                posix = fixtures.atlas(folder, folder + ".html")
                run = subprocess.run(["wine", WINDOWS_RENDER, name, "-o", name + "-windows.html"], cwd=fixtures.OUT,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
                self.assertEqual(run.returncode, 0, run.stderr)
                windows = fixtures.read(os.path.join(fixtures.OUT, name + "-windows.html"))
                self.assertIn(b"data-outcome", windows)
                self.assertEqual(windows, fixtures.read(posix))


if __name__ == "__main__":
    unittest.main(verbosity=2)
