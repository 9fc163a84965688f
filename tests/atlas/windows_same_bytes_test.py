"""The Windows build, under Wine, writes the same atlas as the POSIX build."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixtures  # noqa: E402

WINDOWS_RENDER = os.environ["BERMIFIER_WINDOWS_RENDER"]


class WindowsBuildWritesTheSameAtlas(unittest.TestCase):
    def test_fixture_folders(self):
        for name, build in (("win-every-outcome", fixtures.every_outcome),
                            ("win-stops-at-header", fixtures.stops_at_header),
                            ("win-stops-at-pdt", fixtures.stops_at_pdt)):
            with self.subTest(name):
                fixtures.fresh_folder(name)
                build(os.path.join(fixtures.OUT, name))
                posix = fixtures.atlas(os.path.join(fixtures.OUT, name), os.path.join(fixtures.OUT, name + ".html"))
                run = subprocess.run(["wine", WINDOWS_RENDER, name, "-o", name + "-windows.html"], cwd=fixtures.OUT,
                                     stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
                self.assertEqual(run.returncode, 0, run.stderr)
                windows = os.path.join(fixtures.OUT, name + "-windows.html")
                self.assertEqual(fixtures.read(windows), fixtures.read(posix))


if __name__ == "__main__":
    unittest.main(verbosity=2)
