"""The atlas in a real browser: headless Chromium through its driver."""

import os
import shutil
import sys
import tempfile
import unittest

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(__file__))
import fixtures  # noqa: E402
from fixtures import SIDE_NAMES  # noqa: E402


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def near(seen, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(seen, wanted))


def side_names(bits):
    names = [SIDE_NAMES[k] for k in range(6) if bits >> k & 1]
    return ", ".join(names) if names else "no embankment"


def centre(column, row):
    return 10 + 15 * column, 9 + (9 if column % 2 == 0 else 0) + 18 * row


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("ATLAS_CHROMIUM", "/usr/bin/chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1200,1000", "--force-device-scale-factor=1", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(os.environ.get("ATLAS_CHROMEDRIVER", "/usr/bin/chromedriver"))
    return webdriver.Chrome(service=service, options=options)


class AtlasInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="atlas-browser-")
        cls.driver = browser(cls.profile)
        cls.version = cls.driver.capabilities.get("browserVersion", "?")
        print(f"browser: Chromium {cls.version}", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def open(self, name, build):
        folder = fixtures.fresh_folder(name)
        made = build(folder)
        page = fixtures.atlas(folder, os.path.join(fixtures.OUT, name + ".html"))
        self.driver.get_log("browser")  # what earlier pages logged
        self.driver.get("file://" + page)
        self.assertEqual(self.driver.execute_script("return document.body.dataset.drawn"),
                         str(len(self.driver.find_elements(By.CSS_SELECTOR, "section.map"))))
        return folder, made

    def assertNoScriptErrors(self):
        severe = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(severe, [])

    def rows(self):
        return [(row.get_attribute("data-outcome"),
                 row.find_element(By.CSS_SELECTOR, "td.name").text,
                 row.find_element(By.CSS_SELECTOR, "td.outcome").text,
                 row.find_element(By.CSS_SELECTOR, "td.backup").text)
                for row in self.driver.find_elements(By.CSS_SELECTOR, "#prediction tbody tr")]

    def section(self, name):
        for section in self.driver.find_elements(By.CSS_SELECTOR, "section.map"):
            if section.find_element(By.CSS_SELECTOR, "h2").text == name:
                return section
        self.fail(f"no map section for {name}")

    def view(self, canvas):
        data = lambda key: float(canvas.get_attribute("data-" + key))  # noqa: E731
        return data("scale"), data("origin-x"), data("origin-y")

    def pixel(self, canvas, x, y):
        return tuple(self.driver.execute_script(
            "const c = arguments[0], r = window.devicePixelRatio || 1;"
            "return Array.from(c.getContext('2d').getImageData(Math.round(arguments[1] * r),"
            " Math.round(arguments[2] * r), 1, 1).data).slice(0, 3);", canvas, x, y))

    def point_at(self, canvas, x, y):
        """Moves the pointer to (x, y) of the canvas, which is scrolled wholly into view first."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, round(x - canvas.size["width"] / 2), round(y - canvas.size["height"] / 2)).perform()

    def on_screen(self, canvas, wx, wy):
        scale, ox, oy = self.view(canvas)
        return ox + wx * scale, oy + wy * scale

    def test_table_tells_every_outcome(self):
        folder, _ = self.open("every-outcome", fixtures.every_outcome)
        expected = {
            "plain.map": ("section-added", "gets an embankment section", "plain.map.bak exists: /B skips the backup"),
            "current.map": ("asked-current", "asked about (already contains embankments); its section is current",
                            "a folder is named current.map.bak: the backup fails and /B ends the run here"),
            "stale.map": ("asked-stale",
                          "asked about (already contains embankments); its section is stale in 2 hexes", ""),
            "empty.map": ("empty", "empty: skipped", ""),
            "sub.map": ("submap", "submap of big.map: ignored", ""),
            "corrupt.map": ("corrupt", "corrupt: skipped", ""),
            "p.pdt": ("patched", "patched: word 13 set to 0 on lines 8, 9, 10 and 17", ""),
            "done.pdt": ("already-patched", "unchanged: word 13 already 0 on lines 8, 9, 10 and 17", ""),
        }
        self.assertEqual(self.rows(), [(expected[n][0], n, expected[n][1], expected[n][2])
                                       for n in fixtures.scan_order(folder)])
        self.assertIn("It runs to the end.", self.driver.find_element(By.CSS_SELECTOR, "p.summary").text)
        self.driver.save_screenshot(os.path.join(fixtures.OUT, "atlas-screenshot.png"))
        self.assertNoScriptErrors()

    def test_a_map_that_stops_the_run_shows_its_whole_rows(self):
        def build(folder):
            fixtures.write(folder, "bad.map", fixtures.main_map(["0123", "4567", "89G0"]))
        self.open("stops-in-elevations", build)
        [row] = self.rows()
        self.assertEqual(row[2], "first stop: stops the run: ConversionError: \"$G\" is an invalid integer"
                         " (line 10, character 3: \"G\" is not an elevation (0-9, A-F); the first 2 rows, whole,"
                         " are drawn)")
        canvas = self.section("bad.map").find_element(By.TAG_NAME, "canvas")
        self.assertEqual(canvas.find_element(By.XPATH, "./ancestor::section").get_attribute("data-height"), "2")
        for r, digits in enumerate(["0123", "4567"]):
            for c, digit in enumerate(digits):
                x, y = centre(c, r)
                fill = rgb(fixtures.ELEVATION_COLOURS[int(digit, 16)])
                self.assertTrue(near(self.pixel(canvas, *self.on_screen(canvas, x, y)), fill), f"hex {c}, {r}")
        self.assertNoScriptErrors()

    def test_stop_points_and_files_not_reached(self):
        for name, build, stop, message in (
                ("stops-at-header", fixtures.stops_at_header, "bad.map",
                 "stops the run: ConversionError: \"x\" is an invalid integer"
                 " (line 2: the header \"4 x 100\" is not width, height and checksum)"),
                ("stops-at-pdt", fixtures.stops_at_pdt, "short.pdt",
                 "stops the run: ListIndexError: List index (16) out of bounds"
                 " (the patch reaches line 17 (it sets word 13 of lines 8, 9, 10 and 17), the file has 10 lines)")):
            with self.subTest(name):
                folder, _ = self.open(name, build)
                order = fixtures.scan_order(folder)
                rows = self.rows()
                self.assertEqual([row[1] for row in rows], order)
                at = order.index(stop)
                self.assertEqual(rows[at][0], "stops")
                self.assertEqual(rows[at][2], "first stop: " + message)
                self.assertEqual([row[2] for row in rows[at + 1:]], ["not reached"] * (len(order) - at - 1))
                self.assertNotIn("stops", [row[0] for row in rows[:at]])
                marked = self.driver.find_elements(By.CSS_SELECTOR, "#prediction tr.first-stop td.name")
                self.assertEqual([cell.text for cell in marked], [stop])
                self.assertNoScriptErrors()

    def test_canvas_draws_elevations_strokes_and_outlines(self):
        folder, made = self.open("canvas", fixtures.every_outcome)
        current = made["current"]
        elevations = fixtures.elevation_rows(current)
        codes = fixtures.section_rows(current)
        canvas = self.section("current.map").find_element(By.TAG_NAME, "canvas")
        scale, _, _ = self.view(canvas)
        self.assertGreaterEqual(15 * scale, 14, "the small map is drawn hex by hex")
        for r, row in enumerate(elevations):
            for c, digit in enumerate(row):
                with self.subTest(column=c, row=r):
                    x, y = centre(c, r)
                    fill = rgb(fixtures.ELEVATION_COLOURS[int(digit, 16)])
                    self.assertTrue(near(self.pixel(canvas, *self.on_screen(canvas, x, y)), fill))
                    bits = ord(codes[r][c]) - 32
                    corners = [(-5, -9), (5, -9), (10, 0), (5, 9), (-5, 9), (-10, 0)]
                    for k in range(6):
                        (ax, ay), (bx, by) = corners[k], corners[(k + 1) % 6]
                        # Four fifths of the way to the middle of side k: inside the stroke's width.
                        seen = self.pixel(canvas, *self.on_screen(canvas, x + 0.4 * (ax + bx), y + 0.4 * (ay + by)))
                        wanted = rgb(fixtures.EMBANKMENT) if bits >> k & 1 else fill
                        self.assertTrue(near(seen, wanted), f"side {k}: saw {seen}, wanted {wanted}")

        stale = self.section("stale.map")
        canvas = stale.find_element(By.TAG_NAME, "canvas")
        listed = [(int(b.get_attribute("data-column")), int(b.get_attribute("data-row")))
                  for b in stale.find_elements(By.CSS_SELECTOR, "ol.stale button")]
        self.assertEqual(listed, [(1, 0), (2, 2)])
        for c in range(4):
            for r in range(3):
                x, y = centre(c, r)
                # Just inside the top side: the outline runs there, clear of the strokes.
                seen = self.pixel(canvas, *self.on_screen(canvas, x, y - 8.6))
                self.assertEqual(near(seen, rgb(fixtures.STALE), 40), (c, r) in listed, f"hex {c}, {r}: {seen}")
        self.assertNoScriptErrors()

    def test_hover_names_three_hexes(self):
        _, made = self.open("hover", fixtures.every_outcome)
        current = made["current"]
        elevations = fixtures.elevation_rows(current)
        codes = fixtures.section_rows(current)
        section = self.section("current.map")
        canvas = section.find_element(By.TAG_NAME, "canvas")
        hover = section.find_element(By.CSS_SELECTOR, ".hover")
        for c, r in ((0, 0), (1, 2), (3, 1)):
            with self.subTest(column=c, row=r):
                self.point_at(canvas, *self.on_screen(canvas, *centre(c, r)))
                e = int(elevations[r][c], 16)
                code = codes[r][c]
                self.assertEqual(hover.text, f"column {c}, row {r}: elevation {e} ({e:X}), code \"{code}\": "
                                             f"{side_names(ord(code) - 32)}")
        stale = self.section("stale.map")
        canvas = stale.find_element(By.TAG_NAME, "canvas")
        self.point_at(canvas, *self.on_screen(canvas, *centre(1, 0)))
        self.assertIn("; stale, a run writes \"" + fixtures.section_rows(current)[0][1] + "\"",
                      stale.find_element(By.CSS_SELECTOR, ".hover").text)
        self.assertNoScriptErrors()

    def test_zoom_pan_fit_and_click_to_centre(self):
        self.open("zoom", fixtures.every_outcome)
        section = self.section("stale.map")
        canvas = section.find_element(By.TAG_NAME, "canvas")
        fitted = self.view(canvas)
        canvas.send_keys("+")
        self.assertAlmostEqual(self.view(canvas)[0], fitted[0] * 1.25, places=6)
        canvas.send_keys("-")
        self.assertAlmostEqual(self.view(canvas)[0], fitted[0], places=6)
        self.driver.execute_script(
            "const c = arguments[0], box = c.getBoundingClientRect();"
            "c.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + 50, clientY: box.top + 50,"
            " bubbles: true, cancelable: true}));", canvas)
        self.assertAlmostEqual(self.view(canvas)[0], fitted[0] * 1.2214027581601699, places=5)
        ActionChains(self.driver).move_to_element(canvas).click_and_hold().move_by_offset(40, 25).release().perform()
        self.driver.execute_script("return new Promise(done => requestAnimationFrame(() => done()))")
        scale, ox, oy = self.view(canvas)
        canvas.send_keys("0")
        self.assertEqual(self.view(canvas), fitted)
        button = section.find_element(By.CSS_SELECTOR, "ol.stale button[data-column='2'][data-row='2']")
        button.click()
        x, y = self.on_screen(canvas, *centre(2, 2))
        self.assertAlmostEqual(x, canvas.size["width"] / 2, delta=1)
        self.assertAlmostEqual(y, canvas.size["height"] / 2, delta=1)
        self.assertIn("column 2, row 2:", section.find_element(By.CSS_SELECTOR, ".hover").text)
        marks = self.driver.execute_script(
            "return performance.getEntriesByType('measure').map(e => e.name)")
        self.assertIn("atlas-first-draw-1", marks)
        self.assertTrue(any(mark.startswith("atlas-zoom-") for mark in marks), marks)
        self.assertNoScriptErrors()

    def test_large_map_painted_pixel_by_pixel_in_view(self):
        def build(folder):
            rows = ["".join("0123456789ABCDEF"[(c * 7 + r * 3) // 20 % 16] for c in range(240)) for r in range(160)]
            fixtures.write(folder, "big.map", fixtures.main_map(rows))
            return rows
        _, rows = self.open("large", build)
        canvas = self.section("big.map").find_element(By.TAG_NAME, "canvas")
        scale, _, _ = self.view(canvas)
        self.assertLess(15 * scale, 6, "fitted, the map is painted pixel by pixel")
        for c, r in ((0, 0), (120, 80), (239, 159), (17, 151)):
            with self.subTest(column=c, row=r):
                seen = self.pixel(canvas, *self.on_screen(canvas, *centre(c, r)))
                self.assertTrue(near(seen, rgb(fixtures.ELEVATION_COLOURS[int(rows[r][c], 16)]), 8), seen)
        for _ in range(5):
            canvas.send_keys("+")
        self.assertGreaterEqual(15 * self.view(canvas)[0], 6, "zoomed in, with strokes")
        x, y = self.on_screen(canvas, *centre(120, 80))
        self.assertTrue(0 <= x < canvas.size["width"] and 0 <= y < canvas.size["height"])
        seen = self.pixel(canvas, x, y)
        self.assertTrue(near(seen, rgb(fixtures.ELEVATION_COLOURS[int(rows[80][120], 16)])), seen)
        self.assertNoScriptErrors()

    def test_demo_folder_after_a_run_and_an_edit(self):
        """The example folder once processed, then one hill raised: the screenshot of the guide."""
        def build(folder):
            demo = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "demo")
            for name in os.listdir(demo):
                shutil.copy(os.path.join(demo, name), folder)
            run = fixtures.run_bermifier(folder)
            self.assertEqual(run.returncode, 0, run.stderr)
            lines = fixtures.read_text(os.path.join(folder, "crossing.map")).split("\r\n")
            height = int(lines[1].split()[1])
            row = lines[height + 4 + 5]
            lines[height + 4 + 5] = row[:9] + "F" + row[10:]
            fixtures.write(folder, "crossing.map", "\r\n".join(lines))
        self.driver.set_window_size(1200, 1500)
        try:
            self.open("demo", build)
            outcomes = {row[1]: row[0] for row in self.rows()}
            self.assertEqual(outcomes["crossing.map"], "asked-stale")
            self.assertEqual(outcomes["hills.map"], "asked-current")
            self.assertEqual(outcomes["blank.map"], "empty")
            self.assertEqual(outcomes["valley_north.map"], "submap")
            section = self.section("crossing.map")
            self.driver.execute_script("arguments[0].scrollIntoView()", section)
            canvas = section.find_element(By.TAG_NAME, "canvas")
            self.point_at(canvas, *self.on_screen(canvas, *centre(9, 5)))
            self.assertIn("column 9, row 5: elevation 15 (F)", section.find_element(By.CSS_SELECTOR, ".hover").text)
            self.driver.execute_script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(os.path.join(fixtures.OUT, "atlas-demo.png"))
            self.assertNoScriptErrors()
        finally:
            self.driver.set_window_size(1200, 1000)

    def test_hostile_names_are_text_and_nothing_runs(self):
        folder, _ = self.open("hostile", fixtures.hostile)
        names = [row[1] for row in self.rows()]
        self.assertEqual(sorted(names), sorted([fixtures.HOSTILE_MAP, "sub.map", fixtures.HOSTILE_PDT]))
        outcomes = {row[1]: row[2] for row in self.rows()}
        self.assertEqual(outcomes["sub.map"], f"submap of {fixtures.HOSTILE_PARENT}: ignored")
        self.assertEqual(self.section(fixtures.HOSTILE_MAP).find_element(By.TAG_NAME, "h2").text, fixtures.HOSTILE_MAP)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertEqual(self.driver.title, "Folder atlas: hostile")
        self.assertEqual(self.driver.execute_script(
            "return document.querySelectorAll('img, svg, iframe, object, embed').length"), 0)
        self.assertEqual(self.driver.execute_script(
            "return Array.from(document.scripts).filter(s => !s.type).length"), 1)
        self.assertNoScriptErrors()


if __name__ == "__main__":
    unittest.main(verbosity=2)
