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
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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


def linear(channel):
    channel /= 255
    return channel / 12.92 if channel <= 0.04045 else ((channel + 0.055) / 1.055) ** 2.4


# Colour-vision deficiencies at full severity, on linear RGB (Machado, Oliveira
# and Fernandes, 2009).
DEFICIENCIES = {
    "normal": ((1, 0, 0), (0, 1, 0), (0, 0, 1)),
    "protan": ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216), (-0.003882, -0.048116, 1.051998)),
    "deutan": ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413), (-0.011820, 0.042940, 0.968881)),
    "tritan": ((1.255528, -0.076749, -0.178779), (-0.078411, 0.930809, 0.147602), (0.004733, 0.691367, 0.303900)),
}


def luminance(colour, seen_as="normal"):
    c = [linear(v) for v in rgb(colour)]
    m = DEFICIENCIES[seen_as]
    r, g, b = (min(1.0, max(0.0, sum(m[row][k] * c[k] for k in range(3)))) for row in range(3))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b, seen_as="normal"):
    la, lb = sorted((luminance(a, seen_as), luminance(b, seen_as)))
    return (lb + 0.05) / (la + 0.05)


def css_hex(colour):
    """ "rgb(1, 2, 3)" as "#010203"."""
    parts = colour[colour.index("(") + 1:colour.index(")")].split(",")
    return "#" + "".join(f"{int(float(v)):02x}" for v in parts[:3])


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
        self.wait_ready()
        self.assertEqual(self.driver.execute_script("return document.body.dataset.drawn"),
                         str(len(self.driver.find_elements(By.CSS_SELECTOR, "section.map"))))
        self.page = page
        return folder, made

    def wait_ready(self):
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "(function poll() { if (document.body && document.body.dataset.ready) requestAnimationFrame(() => done());"
            " else setTimeout(poll, 5); })();")

    def frames(self, count=2):
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1]; let n = arguments[0];"
            "(function next() { if (n-- <= 0) done(); else requestAnimationFrame(next); })();", count)

    def drawn(self):
        """Waits until every draw the page owes is done: the canvas of one is marked till its frame."""
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "(function poll() { if (document.querySelector('canvas[data-pending]')) requestAnimationFrame(poll);"
            " else done(); })();")

    def shown(self, section):
        """The section's canvas scrolled into view and drawn."""
        canvas = section.find_element(By.CSS_SELECTOR, ".view canvas")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
        self.frames(3)
        self.assertGreater(int(canvas.get_attribute("width")), 0, "drawn once in view")
        return canvas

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
            if section.get_attribute("aria-label") == name:
                return section
        self.fail(f"no map section for {name}")

    def view(self, canvas):
        data = lambda key: float(canvas.get_attribute("data-" + key))  # noqa: E731
        return data("scale"), data("origin-x"), data("origin-y")

    def pixel(self, canvas, x, y):
        self.drawn()
        return tuple(self.driver.execute_script(
            "const c = arguments[0], r = window.devicePixelRatio || 1;"
            "return Array.from(c.getContext('2d').getImageData(Math.round(arguments[1] * r),"
            " Math.round(arguments[2] * r), 1, 1).data).slice(0, 3);", canvas, x, y))

    def point_at(self, canvas, x, y):
        """Moves the pointer to (x, y) of the canvas, which is scrolled wholly into view first."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
        ActionChains(self.driver).move_to_element_with_offset(
            canvas, round(x - canvas.size["width"] / 2), round(y - canvas.size["height"] / 2)).perform()

    def draws(self):
        return self.driver.execute_script(
            "return performance.getEntriesByType('measure').filter(e => e.name.startsWith('atlas-draw-')).length")

    def dispatch(self, canvas, events):
        """Events, each [type, its properties, with x and y on the canvas for a point], dispatched
        in one go with no frame between them; what the page tells straight after (its view, read-out
        and hover line, whether a draw is owed) and how many draws it made meanwhile."""
        return self.driver.execute_script(
            "const c = arguments[0], section = c.closest('section'), box = c.getBoundingClientRect();"
            "const kinds = {keydown: KeyboardEvent, wheel: WheelEvent, pointerdown: PointerEvent,"
            " pointermove: PointerEvent, pointerup: PointerEvent};"
            "const draws = () => performance.getEntriesByType('measure')"
            " .filter(e => e.name.startsWith('atlas-draw-')).length, before = draws();"
            "for (const [type, init] of arguments[1]) {"
            " const options = Object.assign({bubbles: true, cancelable: true}, init);"
            " if ('x' in init) { options.clientX = box.left + init.x; options.clientY = box.top + init.y; }"
            " c.dispatchEvent(new kinds[type](type, options)); }"
            "return [[c.dataset.scale, c.dataset.originX, c.dataset.originY,"
            " section.querySelector('.readout').textContent, section.querySelector('.hover').textContent],"
            " 'pending' in c.dataset, draws() - before];", canvas, events)

    def picture(self, canvas):
        """The canvas's size and a hash of its pixels, once drawn."""
        self.drawn()
        return self.driver.execute_script(
            "const c = arguments[0], d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let h = 2166136261; for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619);"
            "return [c.width, c.height, h >>> 0];", canvas)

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
        canvas = self.shown(self.section("current.map"))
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
        canvas = self.shown(stale)
        listed = [(int(b.get_attribute("data-column")), int(b.get_attribute("data-row")))
                  for b in stale.find_elements(By.CSS_SELECTOR, "ol.stale button")]
        self.assertEqual(listed, [(1, 0), (2, 2)])
        for c in range(4):
            for r in range(3):
                x, y = centre(c, r)
                # Inside the strokes along the top side: the outline's ring runs there.
                seen = self.pixel(canvas, *self.on_screen(canvas, x, y - 5.2))
                self.assertEqual(near(seen, rgb(fixtures.STALE), 40), (c, r) in listed, f"hex {c}, {r}: {seen}")
        self.assertNoScriptErrors()

    def test_hover_names_three_hexes(self):
        _, made = self.open("hover", fixtures.every_outcome)
        current = made["current"]
        elevations = fixtures.elevation_rows(current)
        codes = fixtures.section_rows(current)
        section = self.section("current.map")
        canvas = self.shown(section)
        hover = section.find_element(By.CSS_SELECTOR, ".hover")
        for c, r in ((0, 0), (1, 2), (3, 1)):
            with self.subTest(column=c, row=r):
                self.point_at(canvas, *self.on_screen(canvas, *centre(c, r)))
                e = int(elevations[r][c], 16)
                code = codes[r][c]
                self.assertEqual(hover.text, f"column {c}, row {r}: elevation {e} ({e:X}), code \"{code}\": "
                                             f"{side_names(ord(code) - 32)}")
        stale = self.section("stale.map")
        canvas = self.shown(stale)
        self.point_at(canvas, *self.on_screen(canvas, *centre(1, 0)))
        self.assertIn("; stale, a run writes \"" + fixtures.section_rows(current)[0][1] + "\"",
                      stale.find_element(By.CSS_SELECTOR, ".hover").text)
        self.assertNoScriptErrors()

    def test_zoom_pan_fit_and_click_to_centre(self):
        self.open("zoom", fixtures.every_outcome)
        section = self.section("stale.map")
        canvas = self.shown(section)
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
        self.assertIn("column 2, row 2:", section.find_element(By.CSS_SELECTOR, ".readout").text)
        marks = self.driver.execute_script(
            "return performance.getEntriesByType('measure').map(e => e.name)"
            ".concat(performance.getEntriesByType('mark').map(e => e.name))")
        self.assertIn("atlas-ready", marks)
        self.assertTrue(any(mark.startswith("atlas-draw-") for mark in marks), marks)
        self.assertNoScriptErrors()

    def test_large_map_painted_pixel_by_pixel_in_view(self):
        _, rows = self.open("large", fixtures.large_map)
        canvas = self.shown(self.section("big.map"))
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

    def test_events_faster_than_frames_are_drawn_once_a_frame(self):
        """However keys, wheel and pointer come, the page tells each at once, draws at most once a
        frame and ends where the same events a frame apart end; a page without frames owes its draw
        until they come back."""
        self.open("burst", fixtures.large_map)
        # Zoom steps to where arrows move the cursor hex by hex, moves, back out to where they
        # move the view, and in again.
        keys = ["+"] * 12 + ["ArrowRight", "ArrowDown"] * 3 + ["-"] * 2 + ["ArrowLeft"] * 2 + ["+"]
        mouse = {"pointerId": 3, "pointerType": "mouse"}
        wheel_and_drag = ([["wheel", {"deltaY": -100, "ctrlKey": True, "x": 50, "y": 50}]] * 6 +
                          [["pointerdown", dict(mouse, x=300, y=200)]] +
                          [["pointermove", dict(mouse, x=300 + 20 * k, y=200 + 10 * k)] for k in range(1, 6)] +
                          [["pointerup", dict(mouse, x=400, y=250)], ["keydown", {"key": "ArrowRight"}],
                           ["wheel", {"deltaY": 100, "ctrlKey": True, "x": 500, "y": 100}]])
        count_frames = ("window.framesSeen = 0; requestAnimationFrame(function tick() { ++window.framesSeen;"
                        " if (!window.stopFrames) requestAnimationFrame(tick); });")

        def a_frame_apart(canvas, events):
            for event in events:
                self.dispatch(canvas, [event])
                self.drawn()
            return None, len(events)

        def at_once(canvas, events):
            told, owed, meanwhile = self.dispatch(canvas, events)
            self.assertEqual(meanwhile, 0, "no draw in the event handlers")
            self.assertTrue(owed, "a draw owed")
            return told, 1

        def typed_by_the_driver(canvas, events):
            named = {"ArrowRight": Keys.ARROW_RIGHT, "ArrowDown": Keys.ARROW_DOWN, "ArrowLeft": Keys.ARROW_LEFT}
            self.driver.execute_script(count_frames)
            canvas.send_keys("".join(named.get(init["key"], init["key"]) for _, init in events))
            self.drawn()
            return None, self.driver.execute_script("window.stopFrames = true; return window.framesSeen")

        def in_a_tab_behind(canvas, events):
            page, = [t for t in self.driver.execute_cdp_cmd("Target.getTargets", {})["targetInfos"]
                     if t["type"] == "page" and t["url"].endswith("/burst.html")]
            mine = self.driver.current_window_handle
            self.driver.switch_to.new_window("tab")
            other = self.driver.current_window_handle
            self.driver.switch_to.window(mine)
            # The new tab in front, while the driver goes on talking to the page behind it.
            blank, = [t for t in self.driver.execute_cdp_cmd("Target.getTargets", {})["targetInfos"]
                      if t["type"] == "page" and t["url"] == "about:blank"]
            self.driver.execute_cdp_cmd("Target.activateTarget", {"targetId": blank["targetId"]})
            try:
                self.assertEqual(self.driver.execute_script("return document.visibilityState"), "hidden")
                told, owed, meanwhile = self.dispatch(canvas, events)
                self.assertEqual(meanwhile, 0)
                self.assertTrue(owed)
                self.assertEqual(self.draws(), 0, "no draw while the page has no frames")
            finally:
                self.driver.execute_cdp_cmd("Target.activateTarget", {"targetId": page["targetId"]})
                self.driver.switch_to.window(other)
                self.driver.close()
                self.driver.switch_to.window(mine)
            return told, 1

        for gesture, events, ways in (
                ("keys", [["keydown", {"key": key}] for key in keys],
                 (a_frame_apart, at_once, typed_by_the_driver, in_a_tab_behind)),
                ("wheel, drag and a key", wheel_and_drag, (a_frame_apart, at_once, in_a_tab_behind))):
            reference = None
            for send in ways:
                with self.subTest(gesture=gesture, sent=send.__name__):
                    self.driver.get("file://" + self.page)
                    self.wait_ready()
                    section = self.section("big.map")
                    canvas = self.shown(section)
                    self.driver.execute_script("performance.clearMeasures()")
                    told, most = send(canvas, events)
                    picture = self.picture(canvas)
                    draws = self.draws()
                    self.assertGreaterEqual(draws, 1)
                    self.assertLessEqual(draws, most, "at most one draw a frame")
                    state = [canvas.get_attribute("data-" + key) for key in ("scale", "origin-x", "origin-y")] + [
                        section.find_element(By.CSS_SELECTOR, q).get_attribute("textContent")
                        for q in (".readout", ".hover")]
                    if told is not None:
                        self.assertEqual(told, state, "the view told before it is drawn")
                    self.assertRegex(state[3], r"^column \d+, row \d+: elevation ")
                    reference = reference or (state, picture)
                    self.assertEqual((state, picture), reference, "the view and picture of events a frame apart")
                    self.assertNoScriptErrors()

    def test_a_zoom_prepared_while_idle_draws_what_it_draws_unprepared(self):
        """Idle after a draw, the page draws the hex pictures of the next zoom step in unseen: the
        canvas, its read-out and hover line stay as they were, and the step then shows what it
        shows drawn from nothing."""
        self.open("prepared", fixtures.large_map)
        section = self.section("big.map")
        canvas = self.shown(section)
        told = lambda: [canvas.get_attribute("data-" + key) for key in ("scale", "origin-x", "origin-y")] + [  # noqa: E731
            section.find_element(By.CSS_SELECTOR, q).get_attribute("textContent") for q in (".readout", ".hover")]
        steps = 1
        while 15 * self.view(canvas)[0] * 1.25 ** 2 < 14:
            canvas.send_keys("+")
            steps += 1
        self.drawn()
        # The last step to pixels: its picture read in its own frame, before the page is idle,
        # and again after the page has been idle twice.
        drawn, idle, prepared = self.driver.execute_async_script(
            "const c = arguments[0], done = arguments[arguments.length - 1];"
            "const section = c.closest('section'), look = () => {"
            " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            " let h = 2166136261; for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619);"
            " return [h >>> 0, section.querySelector('.readout').textContent,"
            "  section.querySelector('.hover').textContent]; };"
            "c.dispatchEvent(new KeyboardEvent('keydown', {key: '+', bubbles: true, cancelable: true}));"
            "requestAnimationFrame(() => {"
            " const first = look(), at = performance.getEntriesByName('atlas-draw-1').at(-1).startTime;"
            " requestIdleCallback(() => requestIdleCallback(() => done([first, look(),"
            "  performance.getEntriesByName('atlas-prepared-1').some(e => e.startTime > at)]), {timeout: 2000}),"
            "  {timeout: 2000}); });", canvas)
        self.assertLess(15 * self.view(canvas)[0], 14, "fitted and zoomed so far, the map is drawn as pixels")
        self.assertTrue(prepared, "the next step prepared while idle, after the last draw")
        self.assertEqual(idle, drawn, "nothing prepared is seen")
        canvas.send_keys("+")
        self.assertGreaterEqual(15 * self.view(canvas)[0], 14, "the next step stamps hexes")
        prepared = (told(), self.picture(canvas))
        # A step further in leaves no picture of that step; then back to it at once, from the fitted view.
        canvas.send_keys("+")
        self.drawn()
        self.dispatch(canvas, [["keydown", {"key": key}] for key in ["0"] + ["+"] * (steps + 1)])
        self.assertEqual((told(), self.picture(canvas)), prepared)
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
            canvas = self.shown(section)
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

    def test_many_maps_drawn_only_near_the_screen(self):
        self.open("many", fixtures.many_maps)
        drawn = "return Array.from(document.querySelectorAll('section.map .view canvas')).map(c => c.width > 0)"
        at_top = self.driver.execute_script(drawn)
        self.assertEqual(len(at_top), 40)
        self.assertLessEqual(sum(at_top), 6, "only the maps near the screen hold pixels")
        self.driver.execute_script("window.scrollTo(0, document.documentElement.scrollHeight)")
        self.frames(3)
        at_end = self.driver.execute_script(drawn)
        self.assertTrue(at_end[-1], "the last map is drawn once it is in view")
        self.assertFalse(any(at_end[:20]), "maps scrolled away let their pixels go")
        self.assertNoScriptErrors()

    def test_wheel_scrolls_the_page_until_a_map_is_chosen_and_zoom_is_bounded(self):
        self.open("wheel", fixtures.every_outcome)
        section = self.section("stale.map")
        canvas = self.shown(section)
        self.driver.execute_script("document.activeElement.blur(); window.scrollBy(0, -200)")
        fitted = self.view(canvas)
        before = self.driver.execute_script("return window.scrollY")
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(canvas), 0, 120).perform()
        self.frames()
        self.assertGreater(self.driver.execute_script("return window.scrollY"), before, "the page scrolls")
        self.assertEqual(self.view(canvas), fitted, "the map is not zoomed by a passing wheel")
        wheel = ("const c = arguments[0], box = c.getBoundingClientRect();"
                 "c.dispatchEvent(new WheelEvent('wheel', {deltaY: -100, clientX: box.left + 50, clientY: box.top + 50,"
                 " ctrlKey: arguments[1], bubbles: true, cancelable: true}));")
        self.driver.execute_script(wheel, canvas, True)
        self.assertAlmostEqual(self.view(canvas)[0], fitted[0] * 1.2214027581601699, places=5, msg="Ctrl+wheel zooms")
        canvas.send_keys("0")
        self.driver.execute_script(wheel, canvas, False)
        self.assertAlmostEqual(self.view(canvas)[0], fitted[0] * 1.2214027581601699, places=5,
                               msg="with the focus the wheel zooms")
        # A pinch: two touches drawn apart to twice their distance.
        canvas.send_keys("0")
        self.driver.execute_script(
            "const c = arguments[0], box = c.getBoundingClientRect(), x = box.left + 300, y = box.top + 200;"
            "const touch = (type, id, dx) => c.dispatchEvent(new PointerEvent(type, {pointerId: id,"
            " pointerType: 'touch', clientX: x + dx, clientY: y, bubbles: true}));"
            "touch('pointerdown', 11, -20); touch('pointerdown', 12, 20);"
            "touch('pointermove', 11, -40); touch('pointermove', 12, 40);"
            "touch('pointerup', 11, -40); touch('pointerup', 12, 40);", canvas)
        self.assertGreater(self.view(canvas)[0], fitted[0] * 1.5, "a pinch zooms")
        for key, bound in (("+", lambda scale: self.assertLessEqual(15 * scale, 160.001)),
                           ("-", lambda scale: self.assertGreaterEqual(scale, fitted[0] / 2 - 1e-9))):
            canvas.send_keys(key * 40)
            bound(self.view(canvas)[0])
        self.assertNoScriptErrors()

    def test_keyboard_cursor_read_out_and_text_alternative(self):
        _, made = self.open("keyboard", fixtures.every_outcome)
        elevations = fixtures.elevation_rows(made["current"])
        section = self.section("current.map")
        self.assertEqual(section.get_attribute("aria-label"), "current.map")
        canvas = self.shown(section)
        self.assertEqual(canvas.get_attribute("tabindex"), "0")
        self.assertEqual(canvas.get_attribute("role"), "img")
        self.assertEqual(canvas.get_attribute("aria-label"),
                         "current.map: a map of 4 by 3 hexes; a run: asked about (already contains embankments); "
                         "its section is current; no stale hexes")
        stale_label = self.section("stale.map").find_element(By.CSS_SELECTOR, ".view canvas").get_attribute("aria-label")
        self.assertTrue(stale_label.endswith("; 2 stale hexes"), stale_label)
        readout = section.find_element(By.CSS_SELECTOR, ".readout")
        self.assertEqual(readout.get_attribute("aria-live"), "polite")
        canvas.send_keys(Keys.ARROW_RIGHT)
        first = readout.text
        self.assertRegex(first, r"^column \d+, row \d+: elevation ")
        c, r = (int(v) for v in first[len("column "):first.index(":")].split(", row "))
        for key, (dc, dr) in ((Keys.ARROW_DOWN, (0, 1)), (Keys.ARROW_LEFT, (-1, 0)), (Keys.ARROW_UP, (0, -1))):
            canvas.send_keys(key)
            c, r = min(max(c + dc, 0), 3), min(max(r + dr, 0), 2)
            e = int(elevations[r][c], 16)
            self.assertTrue(readout.text.startswith(f"column {c}, row {r}: elevation {e} "), readout.text)
            x, y = self.on_screen(canvas, *centre(c, r))
            self.assertAlmostEqual(x, canvas.size["width"] / 2, delta=1, msg="the view follows the cursor")
            self.assertAlmostEqual(y, canvas.size["height"] / 2, delta=1)
        # Zoomed out on a large map the arrows move the view by an eighth of it.
        def build(folder):
            fixtures.write(folder, "big.map", fixtures.main_map(["0123456789ABCDEF" * 12] * 120))
        self.open("keyboard-large", build)
        canvas = self.shown(self.section("big.map"))
        canvas.send_keys("+++")
        _, ox, oy = self.view(canvas)
        canvas.send_keys(Keys.ARROW_LEFT, Keys.ARROW_UP)
        _, nx, ny = self.view(canvas)
        self.assertAlmostEqual(nx - ox, canvas.size["width"] / 8, delta=0.5)
        self.assertAlmostEqual(ny - oy, canvas.size["height"] / 8, delta=0.5)
        self.assertNoScriptErrors()

    def test_colours_keep_contrast_for_every_colour_vision(self):
        self.open("colours", fixtures.every_outcome)
        data = self.driver.execute_script("return document.body.dataset")
        palette = data["elevations"].split(",")
        self.assertEqual(palette, fixtures.ELEVATION_COLOURS)
        for seen_as in DEFICIENCIES:
            for ground in palette:
                with self.subTest(seen_as=seen_as, ground=ground):
                    self.assertGreaterEqual(contrast(data["embankment"], ground, seen_as), 3)
                    self.assertGreaterEqual(contrast(data["outline"], ground, seen_as), 3)
        swatches = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('.swatch')).map(s => [getComputedStyle(s).color,"
            " getComputedStyle(s).backgroundColor])")
        self.assertEqual(len(swatches), 16)
        for text, ground in swatches:
            self.assertGreaterEqual(contrast(css_hex(text), css_hex(ground)), 4.5, (text, ground))
        self.assertNoScriptErrors()

    def test_dark_print_narrow_and_no_script(self):
        folder, _ = self.open("media", fixtures.every_outcome)
        page_colours = ("const s = getComputedStyle(document.body); return [s.color, s.backgroundColor]")
        try:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                        {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            text, ground = self.driver.execute_script(page_colours)
            self.assertLess(luminance(css_hex(ground)), 0.05, "a dark page")
            self.assertGreaterEqual(contrast(css_hex(text), css_hex(ground)), 4.5)
            canvas = self.shown(self.section("stale.map"))
            self.assertLess(luminance("#%02x%02x%02x" % self.pixel(canvas, 2, 2)), 0.05, "the map's ground too")

            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
            on_paper = (
                "return Array.from(document.querySelectorAll('section.map')).map(s => {"
                " const c = s.querySelector('.view canvas'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                " let coloured = 0; for (let i = 0; i < d.length; i += 4) coloured += d[i] + d[i + 1] + d[i + 2] < 700;"
                " return [c.width, coloured, getComputedStyle(s.querySelector('.outcome')).display,"
                " getComputedStyle(s.querySelector('.help, .hover')).display]; })")
            # A key just before printing, in the same frame, leaves a draw owed.
            pictures = self.driver.execute_script(
                "arguments[0].dispatchEvent(new KeyboardEvent('keydown', {key: '+', bubbles: true}));"
                "window.dispatchEvent(new Event('beforeprint'));" + on_paper, canvas)
            self.frames()
            self.assertEqual(self.driver.execute_script(on_paper), pictures, "the still pictures stay for paper")
            self.assertEqual(len(pictures), 3)
            for width, coloured, outcome, hover in pictures:
                self.assertGreater(width, 0)
                self.assertGreater(coloured, 1000, "each map on paper")
                self.assertNotEqual(outcome, "none", "with what a run does to it")
                self.assertEqual(hover, "none")
            hidden = self.driver.execute_script(
                "return ['.tools', '#overview'].map(q => getComputedStyle(document.querySelector(q)).display)")
            self.assertEqual(hidden, ["none", "none"])
            self.driver.execute_script("window.dispatchEvent(new Event('afterprint'))")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "", "features": []})
        canvas = self.shown(self.section("stale.map"))
        self.assertEqual(int(canvas.get_attribute("width")), canvas.size["width"], "back on screen after printing")

        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "meta[name=viewport]").get_attribute("content"),
                         "width=device-width, initial-scale=1")
        self.driver.set_window_size(420, 900)
        try:
            self.open("narrow", fixtures.awkward_names)
            breaks = self.driver.execute_script(
                "const out = []; for (const cell of document.querySelectorAll('#prediction td.name')) {"
                " const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT); let text = '', last = null, node;"
                " while ((node = walker.nextNode())) for (let i = 0; i < node.data.length; ++i) {"
                "  const range = document.createRange(); range.setStart(node, i); range.setEnd(node, i + 1);"
                "  const top = range.getBoundingClientRect().top;"
                "  if (last !== null && top > last + 2) out.push(text.slice(-1)); last = top; text += node.data[i]; } }"
                " return out;")
            self.assertTrue(breaks, "the long name wraps in a narrow window")
            self.assertTrue(set(breaks) <= set("._-"), breaks)
        finally:
            self.driver.set_window_size(1200, 1000)

        self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.driver.get("file://" + os.path.join(fixtures.OUT, "media.html"))
            notice = self.driver.find_element(By.CSS_SELECTOR, "p.noscript")
            self.assertTrue(notice.is_displayed())
            self.assertIn("JavaScript", notice.text)
            self.assertEqual(len(self.rows()), len(fixtures.scan_order(folder)))
            self.assertTrue(self.driver.find_element(By.CSS_SELECTOR, "p.summary").is_displayed())
            self.assertFalse(self.driver.find_element(By.CSS_SELECTOR, ".tools").is_displayed())
        finally:
            self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_idle_work_for_a_canvas_laid_out_with_no_size_ends(self):
        """The work the page keeps for idle moments, run when a shown map's canvas has no size any more (as when
        it is put away for paper while that work waits), ends, and the page still answers."""
        held = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": (
            "window.heldIdleTasks = [];"
            "window.requestIdleCallback = task => window.heldIdleTasks.push(task);")})
        try:
            self.open("idle", fixtures.every_outcome)
            self.shown(self.section("stale.map"))
            self.driver.set_script_timeout(20)
            ran = self.driver.execute_async_script(
                "const done = arguments[arguments.length - 1];"
                "for (const canvas of document.querySelectorAll('.view canvas')) canvas.style.display = 'none';"
                "let ran = 0;"
                "while (window.heldIdleTasks.length && ran < 1000) {"
                " window.heldIdleTasks.shift()({didTimeout: false, timeRemaining: () => 50}); ++ran; }"
                "done(ran);")
            self.assertGreater(ran, 0, "the page kept work for idle moments")
            self.assertEqual(self.driver.execute_script("return 1 + 1"), 2)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": held["identifier"]})
            self.driver.set_script_timeout(30)
        self.assertNoScriptErrors()

    def test_filter_chips_sorting_and_sticky_header(self):
        self.open("navigate", fixtures.every_outcome)
        names = lambda: [row[1] for row in self.rows() if row[1]]  # noqa: E731
        visible = lambda: [r.find_element(By.CSS_SELECTOR, "td.name").text  # noqa: E731
                           for r in self.driver.find_elements(By.CSS_SELECTOR, "#prediction tbody tr") if r.is_displayed()]
        box = self.driver.find_element(By.ID, "filter")
        box.send_keys("CUR")
        self.assertEqual(visible(), ["current.map"])
        self.assertFalse(self.section("stale.map").is_displayed(), "the maps follow the table")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, ".tools .shown").text, "1 of 8 files shown")
        box.clear()
        box.send_keys(" ")
        chips = {c.get_attribute("data-outcome"): c for c in self.driver.find_elements(By.CSS_SELECTOR, ".chip")}
        self.assertEqual(sorted(chips), sorted(["section-added", "asked-current", "asked-stale", "empty", "submap",
                                                "corrupt", "patched", "already-patched"]))
        self.assertEqual(chips["empty"].text, "empty: 1")
        chips["empty"].click()
        chips["corrupt"].click()
        self.assertEqual(sorted(visible()), ["corrupt.map", "empty.map"])
        self.assertEqual(chips["empty"].get_attribute("aria-pressed"), "true")
        chips["empty"].click()
        chips["corrupt"].click()
        self.assertEqual(len(visible()), 8)

        heads = {h.text.split(" ")[0]: h for h in self.driver.find_elements(By.CSS_SELECTOR, "#prediction th")}
        heads["file"].find_element(By.TAG_NAME, "button").click()
        self.assertEqual(names(), sorted(names()))
        self.assertEqual(heads["file"].get_attribute("aria-sort"), "ascending")
        heads["file"].find_element(By.TAG_NAME, "button").click()
        self.assertEqual(names(), sorted(names(), reverse=True))
        heads["size"].find_element(By.TAG_NAME, "button").click()
        sizes = [r.find_element(By.CSS_SELECTOR, "td.size").text for r in
                 self.driver.find_elements(By.CSS_SELECTOR, "#prediction tbody tr")]
        self.assertEqual(sizes[-3:], ["4 \u00d7 3"] * 3, sizes)
        heads["what"].find_element(By.TAG_NAME, "button").click()
        order = ["section-added", "asked-current", "asked-stale", "empty", "submap", "corrupt", "patched",
                 "already-patched"]
        self.assertEqual([row[0] for row in self.rows()], order)
        self.assertEqual(self.driver.execute_script(
            "return getComputedStyle(document.querySelector('#prediction th')).position"), "sticky")
        self.assertNoScriptErrors()

    def test_links_by_name_and_hex_overview_and_way_back(self):
        folder, _ = self.open("links", fixtures.awkward_names)
        sections = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('section.map')).map(s => [s.id, s.getAttribute('aria-label')])")
        ids = {label: id for id, label in sections}
        self.assertEqual(ids["a b.map"], "a%20b.map")
        self.assertEqual(ids["x:c1r2.map"], "x%3Ac1r2.map")
        self.assertEqual(ids["50%#.map"], "50%25%23.map")
        self.assertIn("bad%FF.map", ids.values())
        for id in ids.values():
            with self.subTest(id=id):
                link = self.driver.find_element(By.CSS_SELECTOR, f"#prediction a[href='#{id.replace('%', '%25')}']")
                link.click()
                self.frames()
                self.assertEqual(self.driver.execute_script("return decodeURIComponent(location.hash)"), "#" + id)
                top, at_end = self.driver.execute_script(
                    "return [document.getElementById(arguments[0]).getBoundingClientRect().top,"
                    " window.scrollY + innerHeight >= document.documentElement.scrollHeight - 1]", id)
                self.assertTrue(abs(top) <= 2 or (at_end and 0 <= top < 400), (top, at_end))
                back = self.driver.find_element(By.CSS_SELECTOR, f"[id='{id}'] p.back a")
                back.click()
                self.assertTrue(self.driver.find_element(By.ID, "row:" + id).is_displayed())
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#overview a")), len(ids))
        thumbnail = self.driver.find_element(By.CSS_SELECTOR, "#overview a canvas")
        self.assertGreater(int(thumbnail.get_attribute("width")), 0)
        self.assertNotEqual(self.pixel(thumbnail, 20, 20), (255, 255, 255))

        # A link to a hex, opened afresh and typed as a person would, keeps working when files are added.
        fixtures.write(folder, "aaa.map", fixtures.PLAIN)
        fixtures.atlas(folder, self.page)
        for fragment in ("x%3Ac1r2.map:c2r1", "a b.map:c3r2"):
            with self.subTest(fragment=fragment):
                self.driver.get("about:blank")
                self.driver.get("file://" + self.page + "#" + fragment)
                self.wait_ready()
                self.frames(3)
                name = fragment.rsplit(":", 1)[0].replace("%3A", ":")
                section = self.section(name)
                canvas = section.find_element(By.CSS_SELECTOR, ".view canvas")
                c, r = (int(v) for v in fragment.rsplit(":c", 1)[1].split("r"))
                x, y = self.on_screen(canvas, *centre(c, r))
                self.assertAlmostEqual(x, canvas.size["width"] / 2, delta=1)
                self.assertAlmostEqual(y, canvas.size["height"] / 2, delta=1)
                self.assertTrue(section.find_element(By.CSS_SELECTOR, ".readout").text.startswith(
                    f"column {c}, row {r}: "))
                self.assertEqual(self.driver.switch_to.active_element, canvas)
        self.assertNoScriptErrors()


if __name__ == "__main__":
    unittest.main(verbosity=2)
