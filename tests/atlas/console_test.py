"""A folder dropped on the program with a console for its output: the page
goes beside the folder, never into it, and the console says where."""

import os
import pty
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixtures  # noqa: E402


def on_a_terminal(arguments, cwd):
    """Runs with standard output (and error) a terminal; gives status and what it showed."""
    leader, follower = pty.openpty()
    try:
        run = subprocess.run([fixtures.RENDER, *arguments], cwd=cwd, stdin=subprocess.DEVNULL, stdout=follower,
                             stderr=follower, timeout=60)
        os.close(follower)
        follower = -1
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        return run.returncode, shown.decode().replace("\r\n", "\n")
    finally:
        os.close(leader)
        if follower >= 0:
            os.close(follower)


class AtlasBesideTheFolder(unittest.TestCase):
    def test_console_output_writes_beside_the_folder(self):
        parent = fixtures.fresh_folder("console")
        folder = os.path.join(parent, "scenario")
        os.mkdir(folder)
        fixtures.write(folder, "a.map", fixtures.PLAIN)
        before = sorted(os.listdir(folder))
        expected = fixtures.read(fixtures.atlas(folder, os.path.join(parent, "expected.html")))
        for given in ("scenario", "scenario/", os.path.join(folder, ".")):
            with self.subTest(given):
                beside = os.path.join(parent, "scenario-atlas.html")
                if os.path.exists(beside):
                    os.remove(beside)
                status, shown = on_a_terminal([given], parent)
                self.assertEqual(status, 0, shown)
                written = "scenario-atlas.html" if not os.path.isabs(given) else beside
                self.assertEqual(shown, f"bermifier-render: wrote the atlas of {given} to {written}\n")
                self.assertEqual(fixtures.read(beside), expected)
                self.assertEqual(sorted(os.listdir(folder)), before)

    def test_a_maps_picture_goes_beside_it_not_onto_the_terminal(self):
        parent = fixtures.fresh_folder("console-map")
        fixtures.write(parent, "hills.map", fixtures.PLAIN)
        status, shown = on_a_terminal(["hills.map"], parent)
        self.assertEqual(status, 0, shown)
        self.assertEqual(shown, "bermifier-render: wrote the picture of hills.map to hills.svg\n")
        self.assertTrue(fixtures.read(os.path.join(parent, "hills.svg")).startswith(b"<svg "))
        self.assertEqual(sorted(os.listdir(parent)), ["hills.map", "hills.svg"])

    def test_an_empty_name_is_named(self):
        parent = fixtures.fresh_folder("console-empty")
        status, shown = on_a_terminal([""], parent)
        self.assertEqual(status, 1)
        self.assertEqual(shown, 'bermifier-render: "": cannot be read: an empty name names no file\n')

    def test_a_planted_name_sends_the_terminal_no_escape(self):
        parent = fixtures.fresh_folder("console-escape")
        name = "bad\x1b[2J\u202e.map"
        fixtures.write(parent, name, fixtures.PLAIN)
        status, shown = on_a_terminal([name, "-o", name], parent)
        self.assertEqual(status, 2)
        self.assertTrue(shown.startswith("bermifier-render: bad?[2J?.map: that is the map itself"), shown)
        self.assertNotIn("\x1b", shown)

    def test_a_name_that_is_no_folder_or_map(self):
        parent = fixtures.fresh_folder("console-missing")
        status, shown = on_a_terminal(["missing"], parent)
        self.assertEqual(status, 1)
        self.assertTrue(shown.startswith("bermifier-render: missing: cannot be read: "), shown)
        self.assertEqual(os.listdir(parent), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
