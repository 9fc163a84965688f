/*
 * Shows each hex map of the page in a canvas that can be zoomed, dragged and walked by keyboard,
 * beside a table that can be sorted and filtered. An observer calls show() as a map nears the
 * screen, which decodes its text once, fits the view and draws; hide() drops the pixels but keeps
 * scale and origin. Input changes those two, then update() settles them at once and owes one draw
 * to the next frame. paint() colours single pixels at small scales and copies stamped hexes at
 * larger ones. The viewers share one scratch image and one stamp sheet, which works because each
 * draw runs to its end before another starts.
 */
#pragma once
// The atlas page's own style and script; the page's policy allows exactly
// these by their hashes. The colours come from the page: the style gets the
// elevation classes, the body the colours for the script.
//
// The script reads each map from the page: data-width and data-height on its
// section, and a text block of two lines, one character per hex each, row by
// row. Line one: the elevation as a hexadecimal digit, "G" to "V" (16 on) for
// a hex whose section differs from the computed codes. Line two: the side
// bits drawn, one base-64 digit.
//
// A canvas holds pixels only while it is near the screen: a folder of
// thousands of maps keeps a handful of them drawn at any time.

#include <string_view>

// The script leans on these rules. readBackground() takes --map-background only as "#" and six hex
// digits and otherwise keeps the colour it had, so both screen schemes spell it in full. The
// canvas gets its layout size here, and size() multiplies that by the pixel ratio: 480px high at
// ratio 2 gives 960 rows. On paper height:auto lets the canvas follow the proportions set by
// drawForPrint() instead. The !important on [hidden] makes hiding win over display:flex, as on
// .tools, and .hexes stays readable through textContent though not shown. touch-action:pan-y
// leaves vertical one-finger scrolling to the browser.
inline constexpr std::string_view kAtlasStyle = R"css(
:root{--map-background:#ffffff;--text:#111;--page:#fff;--rule:#bbb;--head:#eee;--muted:#595959;--link:#0040d0;
--stop:#fde2e2;--stale-text:#8a4b00;--panel:#f4f4f4}
@media (prefers-color-scheme:dark){:root{color-scheme:dark;--map-background:#16181c;--text:#e8e8e8;--page:#16181c;
--rule:#555;--head:#262a30;--muted:#a8a8a8;--link:#8cb4ff;--stop:#4a1c1c;--stale-text:#ffc073;--panel:#22252a}}
body{font:14px/1.4 sans-serif;margin:1em 2em;color:var(--text);background:var(--page)}
a{color:var(--link)}
h1{font-size:1.4em}h2{font-size:1.15em;margin:1.6em 0 .3em}
table{border-collapse:collapse;margin:.6em 0}
th,td{border:1px solid var(--rule);padding:.2em .5em;text-align:left;vertical-align:top}
th{background:var(--head);position:sticky;top:0;z-index:1}
th button{font:inherit;font-weight:bold;color:inherit;background:none;border:none;padding:0;cursor:pointer}
th[aria-sort=ascending] button::after{content:" \25B2"}th[aria-sort=descending] button::after{content:" \25BC"}
tr.first-stop td{background:var(--stop);font-weight:bold}
tr.o-not-reached td{color:var(--muted)}
tr.o-asked-stale td.outcome{color:var(--stale-text)}
.name{font-family:monospace;white-space:pre-wrap;overflow-wrap:anywhere}
.noscript{border:2px solid var(--rule);padding:.4em .6em}
.tools{display:flex;flex-wrap:wrap;gap:.4em 1em;align-items:center;margin:.6em 0}
.chips{display:flex;flex-wrap:wrap;gap:.3em}
.chip{font:inherit;color:inherit;background:var(--panel);border:1px solid var(--rule);border-radius:1em;padding:.1em .7em;cursor:pointer}
.chip[aria-pressed=true]{background:var(--link);color:var(--page);border-color:var(--link)}
#overview ul{display:flex;flex-wrap:wrap;gap:4px;list-style:none;padding:0;margin:.4em 0}
#overview a{display:block;border:2px solid var(--rule);line-height:0}
#overview a:focus{outline:2px solid var(--link)}
#overview canvas{width:40px;height:40px}
#overview .o-asked-stale,#overview .o-stops{border-color:var(--stale-text)}
.label{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap}
.view{position:relative;border:1px solid #999;max-width:100%}
.view canvas{display:block;width:100%;height:480px;cursor:grab;touch-action:pan-y}
.view canvas:focus{outline:3px solid var(--link);outline-offset:-3px}
.hover,.readout{font-family:monospace;min-height:1.4em;margin:0;padding:.2em .4em;background:var(--panel);border-top:1px solid var(--rule)}
.readout:empty{min-height:0;padding:0;border:0}
.legend{display:flex;flex-wrap:wrap;gap:.3em;align-items:center;margin:.4em 0}
.swatch{display:inline-block;width:1.6em;text-align:center;border:1px solid #0004;font-size:.85em;color:#000}
ol.stale{columns:18em;font-family:monospace;font-size:.9em}
ol.stale button{font:inherit;background:none;border:none;padding:0;color:var(--link);cursor:pointer;text-align:left}
.hexes,[hidden]{display:none!important}
section.map{content-visibility:auto;contain-intrinsic-size:auto 760px}
@media (max-width:40em){body{margin:.5em}th,td{padding:.15em .3em}.view canvas{height:320px}}
@media print{:root{--map-background:#fff;--text:#000;--page:#fff;--link:#000}
body{margin:0;font-size:10pt}th{position:static}thead{display:table-header-group}tr{break-inside:avoid}
.tools,#overview,.help,.hover,.readout,.back,details,noscript{display:none}
section.map{break-inside:avoid;content-visibility:visible}.view{border:none}.view canvas{height:auto;max-height:60vh;object-fit:contain}}
)css";

// Runs as soon as it is parsed, so the table, tools and map sections must stand before it.
// decode() finds hex i's sides at n + 1 + i, so exactly one character may part the two text lines.
// For "L" over "J", 76 - 55 = 21 means stale with elevation 5, and digit 9 sets bits 0 and 3, up
// and down; the stamp's look is then 5 + (9 << 4) + (1 << 10) = 1173. A new scale empties all
// stamp slots, since the pictures fit one scale only. With columns 15 apart, bands start at scale
// 0.4, stamped hexes near 0.93 and hex-by-hex arrows at 1.6.
inline constexpr std::string_view kAtlasScript = R"js(
"use strict";
(function () {
  performance.mark("atlas-script");
  const body = document.body, colours = body.dataset;
  const PALETTE = colours.elevations.split(",");
  const EMBANKMENT = colours.embankment, OUTLINE = colours.outline;
  const SIDES = ["up", "up-right", "down-right", "down", "down-left", "up-left"];
  const DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const HALF_WIDTH = 10, HALF_HEIGHT = 9, COLUMN_STEP = 15, ROW_STEP = 18, BANK_WIDTH = 3;
  const CORNERS = [[-5, -9], [5, -9], [10, 0], [5, 9], [-5, 9], [-10, 0]];
  // Pixels between columns. Below the first a hex is a few pixels: each
  // pixel takes its hex's colour, stale hexes dotted. Up to the second the
  // strokes and outlines are bands of pixels too; from it on hexes are shapes,
  // and few enough are in view to draw them so in time. From the third an
  // arrow key moves the cursor by one hex.
  const PIXEL_MODE_STEP = 6, HEX_SHAPE_STEP = 14, HEX_MOVE_STEP = 24, LARGEST_STEP = 160;
  const ZOOM_STEP = 1.25, WHEEL_RATE = 0.002;

  function inset(k, by) {
    const a = CORNERS[k], b = CORNERS[(k + 1) % 6];
    const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
    const nx = -(b[1] - a[1]) / length * by, ny = (b[0] - a[0]) / length * by;
    return [a[0] + nx, a[1] + ny, b[0] + nx, b[1] + ny];
  }
  // Side k's embankment: the band from the side to BANK_WIDTH inside it.
  const BANK_BANDS = [0, 1, 2, 3, 4, 5].map(k => {
    const a = CORNERS[k], b = CORNERS[(k + 1) % 6], g = inset(k, BANK_WIDTH);
    return [a, b, [g[2], g[3]], [g[0], g[1]]];
  });
  const FILL_CORNERS = CORNERS.map(p => [p[0] * 0.95, p[1] * 0.95]);
  const OUTLINE_CORNERS = CORNERS.map(p => [p[0] * 0.66, p[1] * 0.66]);
  const OUTLINE_INNER = CORNERS.map(p => [p[0] * 0.5, p[1] * 0.5]).reverse();

  function rgba32(hex) {
    const n = parseInt(hex.slice(1), 16);
    return (0xff000000 | ((n & 0xff) << 16) | (n & 0xff00) | ((n >> 16) & 0xff)) >>> 0;
  }
  const PALETTE32 = Uint32Array.from(PALETTE.map(rgba32)), OUTLINE32 = rgba32(OUTLINE), BANK32 = rgba32(EMBANKMENT);
  let background = colours.background, background32 = rgba32(background);
  function readBackground() {
    const value = getComputedStyle(body).getPropertyValue("--map-background").trim();
    if (/^#[0-9a-fA-F]{6}$/.test(value)) background = value;
    background32 = rgba32(background);
  }

  // Side bits a pixel band of a hex's box takes: the band across (0 middle,
  // 1 left, 2 right) plus three times the band down (0 upper, 1 top,
  // 2 bottom, 3 lower).
  const BAND_SIDES = new Uint8Array(12);
  for (let across = 0; across < 3; ++across) {
    for (let down = 0; down < 4; ++down) {
      const upper = down === 0 || down === 1;
      let bits = down === 1 ? 1 : down === 2 ? 8 : 0;
      if (across === 2) bits |= upper ? 2 : 4;
      if (across === 1) bits |= upper ? 32 : 16;
      BAND_SIDES[across + 3 * down] = bits;
    }
  }

  function centreX(c) { return HALF_WIDTH + COLUMN_STEP * c; }
  function centreY(c, r) { return HALF_HEIGHT + (c % 2 === 0 ? HALF_HEIGHT : 0) + ROW_STEP * r; }
  function codeOf(sides) { return String.fromCharCode(32 + sides); }
  function sideNames(sides) {
    const names = SIDES.filter((name, k) => (sides >> k) & 1);
    return names.length ? names.join(", ") : "no embankment";
  }
  function clamp(value, low, high) { return Math.min(Math.max(value, low), high); }
  function nextFrame() { return new Promise(done => requestAnimationFrame(() => done())); }
  // While the page is laid out for paper, each map's canvas holds its still picture.
  let printing = false;

  function Viewer(section, number) {
    this.section = section;
    this.number = number;
    this.width = Number(section.dataset.width);
    this.height = Number(section.dataset.height);
    this.canvas = section.querySelector(".view canvas");
    this.hoverLine = section.querySelector(".hover");
    this.readout = section.querySelector(".readout");
    this.block = section.querySelector(".hexes");
    this.gridWidth = this.width > 0 && this.height > 0 ? COLUMN_STEP * (this.width - 1) + 2 * HALF_WIDTH : 0;
    this.gridHeight = ROW_STEP * this.height + HALF_HEIGHT;
    this.scale = 1;
    this.originX = 0;
    this.originY = 0;
    this.fitted = false;
    this.visible = false;
    this.cursor = -1;
    // Every field from the start: one added later (at the first key) gives
    // the viewer a new shape, and the engine throws away the pixel routine
    // compiled for the old one in the middle of a frame.
    this.pending = false;
    this.context = null;
    this.elevations = null;
    this.stale = null;
    this.sides = null;
    this.computed = new Map();
    for (const button of section.querySelectorAll("ol.stale button")) {
      const c = Number(button.dataset.column), r = Number(button.dataset.row);
      this.computed.set(r * this.width + c, Number(button.dataset.computed));
      button.addEventListener("click", () => this.centreOn(c, r, true));
    }
    this.listen();
  }

  Viewer.prototype.decode = function () {
    if (this.elevations) return;
    const text = this.block.textContent.trim();
    const n = this.width * this.height;
    this.elevations = new Uint8Array(n);
    this.stale = new Uint8Array(n);
    this.sides = new Uint8Array(n);
    const digit = new Uint8Array(128);
    for (let k = 0; k < DIGITS.length; ++k) digit[DIGITS.charCodeAt(k)] = k;
    for (let i = 0; i < n; ++i) {
      const e = text.charCodeAt(i);
      let value = e <= 57 ? e - 48 : e - 55;
      if (value >= 16) {
        this.stale[i] = 1;
        value -= 16;
      }
      this.elevations[i] = value;
      this.sides[i] = digit[text.charCodeAt(n + 1 + i)];
    }
  };

  Viewer.prototype.size = function () {
    const ratio = window.devicePixelRatio || 1;
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    if (this.canvas.width !== Math.round(w * ratio) || this.canvas.height !== Math.round(h * ratio)) {
      this.canvas.width = Math.round(w * ratio);
      this.canvas.height = Math.round(h * ratio);
    }
    return [w, h, ratio];
  };

  Viewer.prototype.fitScale = function (w, h) {
    // A small map is not blown up past four times its own size.
    return this.gridWidth === 0 ? 1 : Math.min(w / this.gridWidth, h / this.gridHeight, 4) * 0.98;
  };

  // From half the fitted size to hexes a good part of the view wide.
  Viewer.prototype.limits = function () {
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight, fit = this.fitScale(w, h);
    return [fit / 2, Math.max(fit, LARGEST_STEP / COLUMN_STEP)];
  };

  Viewer.prototype.fit = function () {
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    if (w === 0 || h === 0) return;
    this.fitted = true;
    if (this.gridWidth === 0) return;
    this.scale = this.fitScale(w, h);
    this.originX = (w - this.gridWidth * this.scale) / 2;
    this.originY = (h - this.gridHeight * this.scale) / 2;
  };

  // The view's centre stays over the map, so that it cannot be lost.
  Viewer.prototype.keepInView = function (w, h) {
    if (this.gridWidth === 0) return;
    this.originX = clamp(this.originX, w / 2 - this.gridWidth * this.scale, w / 2);
    this.originY = clamp(this.originY, h / 2 - this.gridHeight * this.scale, h / 2);
  };

  // Drawn at once, in the frame that brings the map near the screen.
  Viewer.prototype.show = function () {
    if (this.visible) return;
    this.visible = true;
    this.decode();
    if (!this.context) this.context = this.canvas.getContext("2d");
    if (!this.fitted) this.fit();
    this.draw();
    warmUp(this);
  };

  // Off screen: the canvas lets its pixels go, the view is kept.
  Viewer.prototype.hide = function () {
    this.visible = false;
    this.canvas.width = 0;
    this.canvas.height = 0;
  };

  // The view as the page tells it: what a test or a screen reader reads is
  // current as soon as an event has changed it, whether drawn yet or not.
  Viewer.prototype.settle = function (w, h) {
    this.keepInView(w, h);
    this.canvas.dataset.scale = String(this.scale);
    this.canvas.dataset.originX = String(this.originX);
    this.canvas.dataset.originY = String(this.originY);
  };

  Viewer.prototype.draw = function () {
    if (!this.visible) return;
    const start = "atlas-draw-start-" + this.number;
    performance.mark(start);
    const [w, h, ratio] = this.size();
    this.settle(w, h);
    this.paint(w, h, ratio, this.scale, this.originX, this.originY);
    if (this.cursor >= 0) this.drawCursor(ratio);
    performance.measure("atlas-draw-" + this.number, start);
    prepareNext(this);
  };

  // A change of view by an event: told at once, drawn once in the next
  // frame however many events come before it. Drawn on every key, keys
  // typed faster than frames made each draw pay for the one before it,
  // never shown. A page with no frames (a tab in the background) keeps its
  // draw owed until they come back; the canvas is marked while one is owed.
  Viewer.prototype.update = function () {
    this.settle(this.canvas.clientWidth, this.canvas.clientHeight);
    this.schedule();
  };

  Viewer.prototype.schedule = function () {
    if (this.pending || !this.visible) return;
    this.pending = true;
    this.canvas.dataset.pending = "";
    requestAnimationFrame(() => {
      this.pending = false;
      delete this.canvas.dataset.pending;
      // On paper's layout the still picture stays; after it every map is drawn afresh.
      if (!printing) this.draw();
    });
  };

  Viewer.prototype.paint = function (w, h, ratio, scale, originX, originY) {
    const ctx = this.context;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = background;
    ctx.fillRect(0, 0, w, h);
    if (this.gridWidth === 0) return;
    const step = COLUMN_STEP * scale;
    if (step >= HEX_SHAPE_STEP) {
      this.drawHexes(ctx, w, h, ratio, scale, originX, originY);
      return;
    }
    // On a dense screen the pixels are worked out at one a CSS pixel and
    // then enlarged: a hex is a few pixels anyway, and it takes a quarter
    // of the time.
    const q = Math.min(ratio, 1), pw = Math.round(w * q), ph = Math.round(h * q);
    const image = this.drawPixels(pw, ph, q * scale, q * originX, q * originY, step >= PIXEL_MODE_STEP);
    if (q === ratio) {
      ctx.putImageData(image, 0, 0);
      return;
    }
    if (!enlarger || enlarger.width !== pw || enlarger.height !== ph) enlarger = new OffscreenCanvas(pw, ph);
    enlarger.getContext("2d").putImageData(image, 0, 0);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(enlarger, 0, 0, this.canvas.width, this.canvas.height);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  };

  // One pixel at a time, each from the box of the hex whose column and row
  // band it falls in: the fill, and with bands the strokes along its sides
  // and a stale hex's outline inside them; without, a stale hex is dotted.
  // One image for every canvas, made anew only when the size changes: a
  // page of many maps leaves no trail of them for the collector.
  let enlarger = null, scratch = null, scratchPixels = null, scratchColumns = null, scratchAcross = null;
  function scratchImage(context, pw, ph) {
    if (!scratch || scratch.width !== pw || scratch.height !== ph) {
      scratch = context.createImageData(pw, ph);
      scratchPixels = new Uint32Array(scratch.data.buffer);
      scratchColumns = new Int32Array(pw);
      scratchAcross = new Uint8Array(pw);
    }
    return scratch;
  }

  Viewer.prototype.drawPixels = function (pw, ph, s, ox, oy, bands) {
    const image = scratchImage(this.context, pw, ph), pixels = scratchPixels;
    pixels.fill(background32);
    const bank = Math.max(BANK_WIDTH, 1 / s), outline = bank + Math.max(1.2, 1 / s);
    const columns = scratchColumns, across = scratchAcross;
    for (let x = 0; x < pw; ++x) {
      const wx = (x + 0.5 - ox) / s - 2.5, c = Math.floor(wx / COLUMN_STEP), u = wx - c * COLUMN_STEP;
      columns[x] = c >= 0 && c < this.width ? c : -1;
      across[x] = (u < bank ? 1 : u >= COLUMN_STEP - bank ? 2 : 0) |
        (u < outline || u >= COLUMN_STEP - outline ? 4 : 0);
    }
    const band = v => (v < bank ? 1 : v >= ROW_STEP - bank ? 2 : v < HALF_HEIGHT ? 0 : 3) |
      (v < outline || v >= ROW_STEP - outline ? 4 : 0);
    const width = this.width, height = this.height;
    const elevations = this.elevations, stale = this.stale, sides = this.sides;
    for (let y = 0; y < ph; ++y) {
      const wy = (y + 0.5 - oy) / s;
      const evenRow = Math.floor((wy - HALF_HEIGHT) / ROW_STEP), oddRow = Math.floor(wy / ROW_STEP);
      const evenBase = evenRow >= 0 && evenRow < height ? evenRow * width : -1;
      const oddBase = oddRow >= 0 && oddRow < height ? oddRow * width : -1;
      if (evenBase < 0 && oddBase < 0) continue;
      const evenDown = band(wy - HALF_HEIGHT - evenRow * ROW_STEP), oddDown = band(wy - oddRow * ROW_STEP);
      const line = y * pw, dots = y & 1;
      for (let x = 0; x < pw; ++x) {
        const c = columns[x];
        if (c < 0) continue;
        const odd = c & 1, base = odd ? oddBase : evenBase;
        if (base < 0) continue;
        const i = base + c;
        let colour = PALETTE32[elevations[i]];
        if (bands) {
          const a = across[x], d = odd ? oddDown : evenDown;
          if (sides[i] & BAND_SIDES[(a & 3) + 3 * (d & 3)]) colour = BANK32;
          else if (stale[i] && ((a | d) & 4)) colour = OUTLINE32;
        } else if (stale[i] && (x & 1) === dots) {
          colour = OUTLINE32;
        }
        pixels[line + x] = colour;
      }
    }
    return image;
  };

  // The pixel routine's first frames in a mode it has not run yet take
  // several times the usual time while the engine compiles it anew; run it
  // once in each mode, unseen, while the page is idle after the first map
  // is shown. The steps are such that the band widths are fractions, as at
  // most zooms: compiled for whole numbers only, the routine was thrown
  // away again at the first zoom that made one a fraction.
  const idle = window.requestIdleCallback || (task => setTimeout(task, 50));
  let warmed = false;
  function warmUp(viewer) {
    if (warmed || viewer.gridWidth === 0) return;
    warmed = true;
    const rounds = [1, 2, 3].flatMap(() => [PIXEL_MODE_STEP + 1, PIXEL_MODE_STEP / 4.5, PIXEL_MODE_STEP / 7]);
    const next = () => {
      if (!rounds.length) {
        // And the stamped hexes, at the first zoom step in from the fitted view that stamps them.
        // A canvas laid out with no size (put away for paper, say) fits at
        // scale 0, which no zoom step takes anywhere.
        const w = viewer.canvas.clientWidth, h = viewer.canvas.clientHeight, high = viewer.limits()[1];
        if (!viewer.visible || viewer.pending || w === 0 || h === 0) return;
        let s = viewer.fitScale(w, h);
        while (COLUMN_STEP * s < HEX_SHAPE_STEP && s < high) s *= ZOOM_STEP;
        s = Math.min(s, high);
        drawUnseen(viewer, s, (w - viewer.gridWidth * s) / 2, (h - viewer.gridHeight * s) / 2);
        return;
      }
      const step = rounds.shift();
      const q = Math.min(window.devicePixelRatio || 1, 1);
      const pw = Math.round(viewer.canvas.clientWidth * q), ph = Math.round(viewer.canvas.clientHeight * q);
      if (viewer.visible && viewer.canvas.width > 0 && pw > 0 && ph > 0) {
        viewer.drawPixels(pw, ph, q * step / COLUMN_STEP, 0, 0, step >= PIXEL_MODE_STEP);
      }
      idle(next, {timeout: 1000});
    };
    idle(next, {timeout: 1000});
  }

  // What the next zoom step would first pay for, paid at idle after a draw:
  // from pixels, the first step of stamped hexes draws its pictures (and,
  // the first time, makes the sheet and runs the stamping code at all);
  // from stamped hexes, the sheet is grown to what the next step in will
  // hold. Unseen: the copies go to a canvas of one pixel. The sheet's
  // drawing is done when it is first copied from, so it is copied from
  // here, once; and that canvas lets its copies go at once: while they
  // held the sheet, its next change would have copied it whole.
  let preparing = null, pixel = null;
  function flushSheet() {
    if (!pixel) pixel = new OffscreenCanvas(1, 1).getContext("2d");
    if (sheet) pixel.drawImage(sheet, 0, 0, 1, 1, 0, 0, 1, 1);
    pixel.canvas.width = 1;
  }

  function drawUnseen(viewer, s, originX, originY) {
    const w = viewer.canvas.clientWidth, h = viewer.canvas.clientHeight;
    if (COLUMN_STEP * s < HEX_SHAPE_STEP || w === 0 || h === 0) return;
    if (!pixel) pixel = new OffscreenCanvas(1, 1).getContext("2d");
    viewer.drawHexes(pixel, w, h, window.devicePixelRatio || 1, s, originX, originY);
    pixel.canvas.width = 1;
    performance.mark("atlas-prepared-" + viewer.number);
  }

  function prepareNext(viewer) {
    if (preparing === viewer || viewer.gridWidth === 0) return;
    preparing = viewer;
    idle(() => {
      preparing = null;
      if (!viewer.visible || viewer.pending || printing) return;
      const w = viewer.canvas.clientWidth, h = viewer.canvas.clientHeight, ratio = window.devicePixelRatio || 1;
      const [, high] = viewer.limits(), s = Math.min(viewer.scale * ZOOM_STEP, high);
      if (COLUMN_STEP * s < HEX_SHAPE_STEP || w === 0 || h === 0) return;
      if (COLUMN_STEP * viewer.scale < HEX_SHAPE_STEP) {
        const f = s / viewer.scale;
        drawUnseen(viewer, s, w / 2 - (w / 2 - viewer.originX) * f, h / 2 - (h / 2 - viewer.originY) * f);
        return;
      }
      const [, next, columns] = cellSize(s * ratio);
      const height = Math.min(SHEET_HEIGHT, Math.ceil(stampCount / columns + 1) * next);
      if (sheet && height > sheet.height) {
        growSheet(sheet.width, height, true);
        flushSheet();
      }
    }, {timeout: 1000});
  }

  // Only the hexes in view, each stamped from a small picture of its look
  // (elevation, sides drawn, stale), drawn once for the scale in use: one
  // copy a hex, where paths of thousands of hexes cost ever more. The
  // pictures sit side by side on one sheet; those a view lacks are added
  // before any is copied, so the sheet changes at most once a draw. The
  // sheet is kept from scale to scale and only ever grows: a canvas made
  // at every zoom step left the collector a trail of them to free, in
  // pauses of tens of milliseconds.
  // A look is 11 bits: the slot of each on the sheet, -1 while it has none.
  const LOOKS = 2048, SHEET_WIDTH = 2048, SHEET_HEIGHT = 8192;
  const stamps = new Int16Array(LOOKS).fill(-1);
  let stampCount = 0, stampScale = 0, sheet = null, sheetContext = null;
  let sheetColumns = 1, cellWidth = 0, cellHeight = 0;
  let viewLooks = new Uint16Array(0);
  // A picture's cell at scale S: width, height, and cells a sheet row.
  function cellSize(S) {
    const w = 2 * (Math.ceil(HALF_WIDTH * S) + 1), h = 2 * (Math.ceil(HALF_HEIGHT * S) + 1);
    return [w, h, clamp(Math.floor(SHEET_WIDTH / w), 1, 32)];
  }

  function prepareStamps(S) {
    if (S === stampScale) return;
    stamps.fill(-1);
    stampCount = 0;
    stampScale = S;
    [cellWidth, cellHeight, sheetColumns] = cellSize(S);
  }

  // A grown sheet is a new canvas, its memory taken afresh: several
  // milliseconds for a sheet of a few megabytes.
  function growSheet(width, height, keep) {
    const grown = new OffscreenCanvas(Math.max(width, sheet ? sheet.width : 0), Math.max(height, sheet ? sheet.height : 0));
    const context = grown.getContext("2d");
    if (sheet && keep) context.drawImage(sheet, 0, 0);
    sheet = grown;
    sheetContext = context;
  }

  function addStamp(look, S) {
    const slot = stampCount++, row = Math.floor(slot / sheetColumns);
    const needed = Math.max(sheetColumns * cellWidth, SHEET_WIDTH), bottom = (row + 1) * cellHeight;
    if (!sheet || bottom > sheet.height || needed > sheet.width) {
      growSheet(needed, Math.max(4 * cellHeight, sheet ? 2 * sheet.height : 0, bottom), slot > 0);
    }
    const ctx = sheetContext;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect((slot % sheetColumns) * cellWidth, row * cellHeight, cellWidth, cellHeight);
    const polygon = points => {
      ctx.beginPath();
      points.forEach((p, k) => (k ? ctx.lineTo : ctx.moveTo).call(ctx, p[0], p[1]));
      ctx.closePath();
    };
    ctx.setTransform(S, 0, 0, S, (slot % sheetColumns + 0.5) * cellWidth, (row + 0.5) * cellHeight);
    polygon(CORNERS);
    ctx.fillStyle = "rgba(0,0,0,0.35)";
    ctx.fill();
    polygon(FILL_CORNERS);
    ctx.fillStyle = PALETTE[look & 15];
    ctx.fill();
    ctx.fillStyle = EMBANKMENT;
    for (let k = 0; k < 6; ++k) {
      if ((look >> (4 + k)) & 1) {
        polygon(BANK_BANDS[k]);
        ctx.fill();
      }
    }
    if (look >> 10) {
      polygon(OUTLINE_CORNERS);
      OUTLINE_INNER.forEach((p, k) => (k ? ctx.lineTo : ctx.moveTo).call(ctx, p[0], p[1]));
      ctx.closePath();
      ctx.fillStyle = OUTLINE;
      ctx.fill("evenodd");
    }
    stamps[look] = slot;
  }

  Viewer.prototype.drawHexes = function (ctx, w, h, ratio, s, originX, originY) {
    const S = s * ratio;
    const x0 = -originX / s, x1 = (w - originX) / s;
    const y0 = -originY / s, y1 = (h - originY) / s;
    const c0 = Math.max(0, Math.floor((x0 - 2 * HALF_WIDTH) / COLUMN_STEP));
    const c1 = Math.min(this.width - 1, Math.ceil(x1 / COLUMN_STEP));
    const r0 = Math.max(0, Math.floor((y0 - 3 * HALF_HEIGHT) / ROW_STEP));
    const r1 = Math.min(this.height - 1, Math.ceil(y1 / ROW_STEP));
    const elevations = this.elevations, sides = this.sides, stale = this.stale, width = this.width;
    const count = Math.max(0, (r1 - r0 + 1) * (c1 - c0 + 1));
    if (viewLooks.length < count) viewLooks = new Uint16Array(count * 2);
    prepareStamps(S);
    // Zoomed far in, a view's few hexes start the sheet afresh rather than
    // letting it outgrow what a canvas may hold.
    if (stampCount + count > sheetColumns * Math.floor(SHEET_HEIGHT / cellHeight)) {
      stamps.fill(-1);
      stampCount = 0;
    }
    let k = 0;
    for (let r = r0; r <= r1; ++r) {
      for (let c = c0, i = r * width + c0; c <= c1; ++c, ++i) {
        const l = elevations[i] | (sides[i] << 4) | (stale[i] << 10);
        viewLooks[k++] = l;
        if (stamps[l] < 0) addStamp(l, S);
      }
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const ox = ratio * originX - cellWidth / 2, oy = ratio * originY - cellHeight / 2;
    k = 0;
    for (let r = r0; r <= r1; ++r) {
      for (let c = c0; c <= c1; ++c) {
        const slot = stamps[viewLooks[k++]];
        ctx.drawImage(sheet, (slot % sheetColumns) * cellWidth, Math.floor(slot / sheetColumns) * cellHeight,
          cellWidth, cellHeight, Math.round(ox + centreX(c) * S), Math.round(oy + centreY(c, r) * S),
          cellWidth, cellHeight);
      }
    }
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  };

  // The keyboard's hex: a dark ring with a light one inside, seen on any colour.
  Viewer.prototype.drawCursor = function (ratio) {
    const ctx = this.context, s = this.scale, c = this.cursor % this.width, r = Math.floor(this.cursor / this.width);
    const x = this.originX + centreX(c) * s, y = this.originY + centreY(c, r) * s;
    const grow = Math.max(s, 8 / HALF_WIDTH);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    for (const [colour, width, by] of [["#000", 4, 1], ["#fff", 2, 1]]) {
      ctx.beginPath();
      CORNERS.forEach((p, k) => (k ? ctx.lineTo : ctx.moveTo).call(ctx, x + p[0] * grow * by, y + p[1] * grow * by));
      ctx.closePath();
      ctx.strokeStyle = colour;
      ctx.lineWidth = width;
      ctx.stroke();
    }
  };

  // The hex under a point of the canvas, or -1.
  Viewer.prototype.hexAt = function (px, py) {
    const wx = (px - this.originX) / this.scale, wy = (py - this.originY) / this.scale;
    const guess = Math.round((wx - HALF_WIDTH) / COLUMN_STEP);
    for (let c = guess - 1; c <= guess + 1; ++c) {
      if (c < 0 || c >= this.width) continue;
      const r = Math.round((wy - centreY(c, 0)) / ROW_STEP);
      if (r < 0 || r >= this.height) continue;
      const dx = Math.abs(wx - centreX(c)), dy = Math.abs(wy - centreY(c, r));
      if (dy <= HALF_HEIGHT && dx <= HALF_WIDTH - dy * 5 / 9) return r * this.width + c;
    }
    return -1;
  };

  // The hex nearest the view's centre, inside the map.
  Viewer.prototype.centreHex = function () {
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    const at = this.hexAt(w / 2, h / 2);
    if (at >= 0) return at;
    const wx = (w / 2 - this.originX) / this.scale, wy = (h / 2 - this.originY) / this.scale;
    const c = clamp(Math.round((wx - HALF_WIDTH) / COLUMN_STEP), 0, this.width - 1);
    const r = clamp(Math.round((wy - centreY(c, 0)) / ROW_STEP), 0, this.height - 1);
    return r * this.width + c;
  };

  Viewer.prototype.describe = function (i) {
    const c = i % this.width, r = Math.floor(i / this.width), e = this.elevations[i], sides = this.sides[i];
    let text = "column " + c + ", row " + r + ": elevation " + e + " (" + e.toString(16).toUpperCase() + "), code \"" +
      codeOf(sides) + "\": " + sideNames(sides);
    if (this.stale[i]) {
      const computed = this.computed.get(i);
      text += computed === undefined ? "; stale" :
        "; stale, a run writes \"" + codeOf(computed) + "\": " + sideNames(computed);
    }
    return text;
  };

  Viewer.prototype.announce = function () {
    if (this.gridWidth === 0) return;
    this.readout.textContent = this.describe(this.cursor);
  };

  Viewer.prototype.zoom = function (factor, px, py) {
    const [low, high] = this.limits();
    const scale = clamp(this.scale * factor, low, high);
    factor = scale / this.scale;
    this.originX = px - (px - this.originX) * factor;
    this.originY = py - (py - this.originY) * factor;
    this.scale = scale;
    this.update();
  };

  // Puts hex (c, r) in the middle of the view under the cursor.
  Viewer.prototype.centreOn = function (c, r, closer) {
    this.show();
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    if (closer) this.scale = clamp(Math.max(this.scale, 2), ...this.limits());
    this.originX = w / 2 - centreX(c) * this.scale;
    this.originY = h / 2 - centreY(c, r) * this.scale;
    this.cursor = r * this.width + c;
    this.update();
    this.announce();
  };

  // Arrow keys: zoomed in, the cursor goes to the next hex and the view
  // with it; zoomed out, the view moves by an eighth and the cursor is the
  // hex in its middle.
  Viewer.prototype.move = function (dc, dr) {
    if (this.gridWidth === 0) return;
    if (COLUMN_STEP * this.scale >= HEX_MOVE_STEP) {
      const at = this.cursor >= 0 ? this.cursor : this.centreHex();
      const c = clamp(at % this.width + dc, 0, this.width - 1);
      const r = clamp(Math.floor(at / this.width) + dr, 0, this.height - 1);
      this.centreOn(c, r, false);
      return;
    }
    const w = this.canvas.clientWidth, h = this.canvas.clientHeight;
    this.originX -= dc * w / 8;
    this.originY -= dr * h / 8;
    this.keepInView(w, h);
    this.cursor = this.centreHex();
    this.update();
    this.announce();
  };

  Viewer.prototype.listen = function () {
    const canvas = this.canvas, touches = new Map();
    let drag = null, pinch = null;
    const local = event => {
      const box = canvas.getBoundingClientRect();
      return [event.clientX - box.left, event.clientY - box.top];
    };
    const pinchOf = () => {
      const [a, b] = Array.from(touches.values());
      return {distance: Math.hypot(a[0] - b[0], a[1] - b[1]) || 1, x: (a[0] + b[0]) / 2, y: (a[1] + b[1]) / 2};
    };
    canvas.addEventListener("pointerdown", event => {
      canvas.focus({preventScroll: true});
      if (event.pointerType === "touch") {
        touches.set(event.pointerId, local(event));
        if (touches.size === 2) pinch = pinchOf();
        return;
      }
      drag = {x: event.clientX, y: event.clientY};
      try { canvas.setPointerCapture(event.pointerId); } catch (error) { /* a pointer already gone */ }
    });
    const end = event => {
      drag = null;
      touches.delete(event.pointerId);
      if (touches.size < 2) pinch = null;
    };
    canvas.addEventListener("pointerup", end);
    canvas.addEventListener("pointercancel", end);
    canvas.addEventListener("pointermove", event => {
      if (touches.has(event.pointerId)) {
        touches.set(event.pointerId, local(event));
        if (!pinch || touches.size !== 2) return;
        const now = pinchOf();
        this.originX += now.x - pinch.x;
        this.originY += now.y - pinch.y;
        this.zoom(now.distance / pinch.distance, now.x, now.y);
        pinch = now;
        return;
      }
      if (drag) {
        this.originX += event.clientX - drag.x;
        this.originY += event.clientY - drag.y;
        drag = {x: event.clientX, y: event.clientY};
        this.update();
      }
      if (!this.elevations || this.gridWidth === 0) return;
      const i = this.hexAt(...local(event));
      this.hoverLine.textContent = i < 0 ? "\u00a0" : this.describe(i);
    });
    // The wheel scrolls the page, unless Ctrl is held (a pinch on a touch
    // pad comes so too) or the map was clicked or given the focus.
    canvas.addEventListener("wheel", event => {
      if (!event.ctrlKey && document.activeElement !== canvas) return;
      event.preventDefault();
      this.zoom(Math.exp(-event.deltaY * WHEEL_RATE), ...local(event));
    }, {passive: false});
    canvas.addEventListener("keydown", event => {
      const w = canvas.clientWidth, h = canvas.clientHeight;
      const arrows = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
      if (event.altKey || event.ctrlKey || event.metaKey) return;
      if (arrows[event.key]) this.move(...arrows[event.key]);
      else if (event.key === "+" || event.key === "=") this.zoom(ZOOM_STEP, w / 2, h / 2);
      else if (event.key === "-" || event.key === "_") this.zoom(1 / ZOOM_STEP, w / 2, h / 2);
      else if (event.key === "0" || event.key === "f" || event.key === "F") {
        this.fit();
        this.update();
      } else return;
      event.preventDefault();
    });
  };

  // A still picture of the whole map for paper, as large as the page's
  // column allows and no taller than wide.
  Viewer.prototype.drawForPrint = function () {
    if (this.gridWidth === 0) return;
    this.decode();
    if (!this.context) this.context = this.canvas.getContext("2d");
    const w = 720, h = Math.round(Math.min(w * 0.75, w * this.gridHeight / this.gridWidth));
    this.canvas.width = w;
    this.canvas.height = h;
    const scale = Math.min(w / this.gridWidth, h / this.gridHeight);
    this.paint(w, h, 1, scale, (w - this.gridWidth * scale) / 2, (h - this.gridHeight * scale) / 2);
  };

  // A small picture for the overview, sampled from the page's text without
  // decoding the whole map.
  function drawThumbnail(canvas, section) {
    const width = Number(section.dataset.width), height = Number(section.dataset.height);
    const ratio = window.devicePixelRatio || 1, size = Math.round(40 * ratio);
    canvas.width = size;
    canvas.height = size;
    if (!(width > 0 && height > 0)) return;
    const text = section.querySelector(".hexes").textContent;
    const start = text.search(/\S/);
    const ctx = canvas.getContext("2d"), image = ctx.createImageData(size, size);
    const pixels = new Uint32Array(image.data.buffer);
    const gridWidth = COLUMN_STEP * (width - 1) + 2 * HALF_WIDTH, gridHeight = ROW_STEP * height + HALF_HEIGHT;
    const s = Math.min(size / gridWidth, size / gridHeight);
    const ox = (size - gridWidth * s) / 2, oy = (size - gridHeight * s) / 2;
    pixels.fill(background32);
    for (let y = 0; y < size; ++y) {
      const wy = (y + 0.5 - oy) / s;
      for (let x = 0; x < size; ++x) {
        const c = Math.floor(((x + 0.5 - ox) / s - 2.5) / COLUMN_STEP);
        const r = Math.floor((c & 1 ? wy : wy - HALF_HEIGHT) / ROW_STEP);
        if (c < 0 || c >= width || r < 0 || r >= height) continue;
        const e = text.charCodeAt(start + r * width + c);
        const value = e <= 57 ? e - 48 : e - 55;
        pixels[y * size + x] = value >= 16 ? OUTLINE32 : PALETTE32[value];
      }
    }
    ctx.putImageData(image, 0, 0);
  }

  // --- The table: size column, filter, outcome chips, sorting -----------
  const table = document.getElementById("prediction");
  const rows = Array.from(table.tBodies[0].rows);
  const sectionOfRow = new Map();
  const linkOfSection = new Map();
  for (const link of document.querySelectorAll("#overview a")) {
    linkOfSection.set(link.dataset.map, link.parentElement);
  }
  const sizeHead = document.createElement("th");
  sizeHead.textContent = "size";
  sizeHead.dataset.sort = "size";
  table.tHead.rows[0].insertBefore(sizeHead, table.tHead.rows[0].cells[3]);
  rows.forEach((row, k) => {
    row.dataset.order = String(k);
    const cell = row.insertCell(3);
    cell.className = "size";
    const section = row.id.startsWith("row:") ? document.getElementById(row.id.slice(4)) : null;
    row.dataset.size = "-1";
    if (section) {
      sectionOfRow.set(row, section);
      const w = Number(section.dataset.width), h = Number(section.dataset.height);
      row.dataset.size = String(w * h);
      cell.textContent = w + " \u00d7 " + h;
    }
  });

  const tools = document.querySelector(".tools");
  const filterBox = document.getElementById("filter");
  const shown = tools.querySelector(".shown");
  const chips = Array.from(tools.querySelectorAll(".chip"));
  function applyFilter() {
    const wanted = filterBox.value.trim().toLowerCase();
    const outcomes = new Set(chips.filter(chip => chip.getAttribute("aria-pressed") === "true")
      .map(chip => chip.dataset.outcome));
    let count = 0;
    for (const row of rows) {
      const name = row.cells[1].textContent.toLowerCase();
      const show = (!wanted || name.includes(wanted)) && (outcomes.size === 0 || outcomes.has(row.dataset.outcome));
      row.hidden = !show;
      count += show ? 1 : 0;
      const section = sectionOfRow.get(row);
      if (section) {
        section.hidden = !show;
        const item = linkOfSection.get(section.id);
        if (item) item.hidden = !show;
      }
    }
    shown.textContent = count === rows.length ? "all " + rows.length + " files shown" :
      count + " of " + rows.length + " files shown";
  }
  filterBox.addEventListener("input", applyFilter);
  for (const chip of chips) {
    chip.addEventListener("click", () => {
      chip.setAttribute("aria-pressed", chip.getAttribute("aria-pressed") === "true" ? "false" : "true");
      applyFilter();
    });
  }

  const collator = new Intl.Collator(undefined, {numeric: true});
  const sortKeys = {
    number: (a, b) => Number(a.dataset.order) - Number(b.dataset.order),
    name: (a, b) => collator.compare(a.cells[1].textContent, b.cells[1].textContent),
    outcome: (a, b) => Number(a.dataset.rank) - Number(b.dataset.rank),
    size: (a, b) => Number(a.dataset.size) - Number(b.dataset.size),
  };
  const heads = Array.from(table.tHead.rows[0].cells);
  ["number", "name", "outcome", "size"].forEach((key, k) => {
    const head = heads[k];
    head.dataset.sort = key;
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = head.textContent;
    button.title = "sort by " + (key === "number" ? "the run's order" : key);
    head.textContent = "";
    head.appendChild(button);
    button.addEventListener("click", () => sortBy(key, head.getAttribute("aria-sort") === "ascending" ? -1 : 1));
  });
  heads[0].setAttribute("aria-sort", "ascending");
  function sortBy(key, direction) {
    const compare = sortKeys[key];
    const sorted = rows.slice().sort((a, b) => direction * compare(a, b) || sortKeys.number(a, b));
    table.tBodies[0].append(...sorted);
    for (const head of heads) {
      if (head.dataset.sort === key) head.setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
      else head.removeAttribute("aria-sort");
    }
  }

  // --- Maps: drawn while near the screen -------------------------------
  readBackground();
  const viewers = [], viewerOf = new Map();
  document.querySelectorAll("section.map").forEach((section, k) => {
    const viewer = new Viewer(section, k + 1);
    viewers.push(viewer);
    viewerOf.set(viewer.canvas, viewer);
    viewerOf.set(section, viewer);
  });
  let ready = false;
  const observer = new IntersectionObserver(entries => {
    for (const entry of entries) {
      if (printing) break;  // paper's layout: every map keeps its still picture
      const viewer = viewerOf.get(entry.target);
      if (entry.isIntersecting) viewer.show();
      else if (viewer.visible) viewer.hide();
    }
    if (!ready) {
      ready = true;
      performance.mark("atlas-ready");
      body.dataset.ready = "true";
    }
  }, {rootMargin: "200px 0px"});
  viewers.forEach(viewer => observer.observe(viewer.section));

  const thumbnails = new IntersectionObserver(entries => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      thumbnails.unobserve(entry.target);
      const link = entry.target;
      drawThumbnail(link.querySelector("canvas"), document.getElementById(link.dataset.map));
    }
  }, {rootMargin: "200px 0px"});
  document.querySelectorAll("#overview a").forEach(link => thumbnails.observe(link));

  window.addEventListener("resize", () => viewers.forEach(viewer => viewer.schedule()));
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
    readBackground();
    viewers.forEach(viewer => viewer.schedule());
  });
  window.addEventListener("beforeprint", () => {
    printing = true;
    viewers.forEach(viewer => viewer.drawForPrint());
  });
  window.addEventListener("afterprint", () => {
    printing = false;
    viewers.forEach(viewer => viewer.hide());
    // Observed afresh, each map is told again whether it is in view.
    observer.disconnect();
    viewers.forEach(viewer => observer.observe(viewer.section));
  });

  // --- Links by name: "#valley.map", and "#valley.map:c10r4" for a hex ---
  function idOf(name) {
    const found = document.getElementById(name);
    if (found) return found;
    try {
      const plain = decodeURIComponent(name);
      return document.getElementById(encodeURIComponent(plain).replace(/[!'()*]/g,
        c => "%" + c.charCodeAt(0).toString(16).toUpperCase())) || document.getElementById(plain);
    } catch (error) {
      return null;  // not text: only the page's own spelling finds it
    }
  }
  function follow() {
    const fragment = location.hash.slice(1);
    if (!fragment) return;
    const hex = /^(.*):c([0-9]+)r([0-9]+)$/.exec(fragment);
    const target = idOf(hex ? hex[1] : fragment);
    if (!target) return;
    const viewer = viewerOf.get(target.querySelector && target.querySelector(".view canvas"));
    target.scrollIntoView();
    if (!hex || !viewer) return;
    const c = Number(hex[2]), r = Number(hex[3]);
    if (c >= viewer.width || r >= viewer.height) return;
    viewer.canvas.scrollIntoView({block: "center"});
    viewer.centreOn(c, r, true);
    viewer.canvas.focus({preventScroll: true});
  }
  window.addEventListener("hashchange", follow);

  tools.hidden = false;
  const overview = document.getElementById("overview");
  if (overview) overview.hidden = false;
  shown.textContent = "all " + rows.length + " files shown";
  body.dataset.drawn = String(viewers.length);
  performance.measure("atlas-script", "atlas-script");
  if (location.hash) nextFrame().then(follow);
})();
)js";
