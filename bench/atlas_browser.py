"""Opens an atlas page in headless Chromium and prints what the benchmark
needs, one "key value" line each, from the page's own performance marks and
the browser's processes:

  atlas_browser.py load PAGE RATIO    ready_ms (navigation to "atlas-ready"),
                                      memory_mb (the browser's proportional set
                                      size over that of a blank page, once
                                      ready), scrolled_mb (the same after
                                      scrolling to the end and back)
  atlas_browser.py redraw PAGE RATIO [KEYS]
                                      draw_ms for every redraw of the first
                                      map: zoom steps across every drawing
                                      mode, then pans at each of several zooms;
                                      KEYS "frame" (the default) sends a key a
                                      frame, "typed" all keys in one string, as
                                      fast as the driver types them; keys, the
                                      number of keys sent
Both print "browser VERSION" too. RATIO is the device pixel density."""

import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def browser(ratio):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("ATLAS_CHROMIUM", "/usr/bin/chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1200,1000", f"--force-device-scale-factor={ratio}"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(os.environ.get("ATLAS_CHROMEDRIVER", "/usr/bin/chromedriver")),
                            options=options)


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def browser_megabytes(driver):
    """The proportional set size of every process under the driver, in MB."""
    total = 0
    for pid in descendants(driver.service.process.pid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def wait_ready(driver):
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "(function poll() { if (document.body && document.body.dataset.ready) done();"
        " else setTimeout(poll, 5); })();")


def settle(driver):
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));")


def next_frame(driver):
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "requestAnimationFrame(() => requestAnimationFrame(() => done()));")


def drawn(driver):
    """Until the page owes no draw (a canvas is marked while its draw waits for a frame)."""
    driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "(function poll() { if (document.querySelector('canvas[data-pending]')) requestAnimationFrame(poll);"
        " else done(); })();")


def load(driver, page):
    driver.get("about:blank")
    time.sleep(1)
    blank = browser_megabytes(driver)
    driver.get("file://" + page)
    wait_ready(driver)
    ready = driver.execute_script("return performance.getEntriesByName('atlas-ready')[0].startTime")
    settle(driver)
    print("ready_ms", f"{ready:.0f}")
    print("memory_mb", f"{browser_megabytes(driver) - blank:.0f}")
    height = driver.execute_script("return document.documentElement.scrollHeight")
    for y in range(0, height, 4000):
        driver.execute_script("window.scrollTo(0, arguments[0])", y)
        settle(driver)
    driver.execute_script("window.scrollTo(0, 0)")
    settle(driver)
    print("scrolled_mb", f"{browser_megabytes(driver) - blank:.0f}")


def redraw(driver, page, keys_sent="frame"):
    driver.set_page_load_timeout(300)
    driver.get("file://" + page)
    wait_ready(driver)
    canvas = driver.find_element("css selector", "section.map canvas")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", canvas)
    settle(driver)
    driver.execute_script("performance.clearMeasures()")
    keys = ["+"] * 30 + ["-"] * 30 + ["+", "-"] * 6
    # Pans at several zooms, from fitted to the closest.
    for zoom_in in range(0, 31, 5):
        keys += ["0"] + ["+"] * zoom_in + ["\ue014", "\ue015", "\ue012", "\ue013"] * 2  # right, down, left, up
    if keys_sent == "typed":
        canvas.send_keys("".join(keys))
        drawn(driver)
    else:
        # A key a frame, as a held key repeats.
        for key in keys:
            canvas.send_keys(key)
            next_frame(driver)
    settle(driver)
    print("keys", len(keys))
    for name, duration in driver.execute_script(
            "return performance.getEntriesByType('measure').map(e => [e.name, e.duration])"):
        if name == "atlas-draw-1":
            print("draw_ms", f"{duration:.1f}")


def main():
    what, page, ratio, extra = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    driver = browser(ratio)
    try:
        driver.set_page_load_timeout(120)
        print("browser", driver.capabilities.get("browserVersion", "?"))
        {"load": load, "redraw": redraw}[what](driver, page, *extra)
        errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        if errors:
            print("script errors:", errors, file=sys.stderr)
            sys.exit(1)
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
