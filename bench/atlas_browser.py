"""Opens an atlas page in headless Chromium and prints the page's own
performance marks: the first full draw of each map, then the zoom steps of
the first map, in and out across every drawing mode. One line each:
"first_draw_ms N", "zoom_ms N", and "browser VERSION"."""

import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1200,1000", "--force-device-scale-factor=1"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.set_page_load_timeout(120)
    driver.get("file://" + sys.argv[1])
    print("browser", driver.capabilities.get("browserVersion", "?"))
    canvas = driver.find_element("css selector", "section.map canvas")
    for key in ["+"] * 24 + ["-"] * 24 + ["+", "-"] * 8:
        canvas.send_keys(key)
    for name, duration in driver.execute_script(
            "return performance.getEntriesByType('measure').map(e => [e.name, e.duration])"):
        if name.startswith("atlas-first-draw-"):
            print("first_draw_ms", f"{duration:.1f}")
        elif name == "atlas-zoom-1":
            print("zoom_ms", f"{duration:.1f}")
    errors = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
    if errors:
        print("script errors:", errors, file=sys.stderr)
        sys.exit(1)
finally:
    driver.quit()
