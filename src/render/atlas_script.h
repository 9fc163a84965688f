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

#include <string_view>

inline constexpr std::string_view kAtlasStyle = R"css(
body{font:14px/1.4 sans-serif;margin:1em 2em;color:#111;background:#fff}
h1{font-size:1.4em}h2{font-size:1.15em;margin:1.6em 0 .3em}
table{border-collapse:collapse;margin:.6em 0}
th,td{border:1px solid #bbb;padding:.2em .5em;text-align:left;vertical-align:top}
th{background:#eee}
tr.first-stop td{background:#fde2e2;font-weight:bold}
tr.o-not-reached td{color:#777}
tr.o-asked-stale td.outcome{color:#8a4b00}
.name{font-family:monospace;white-space:pre-wrap;word-break:break-all}
.view{position:relative;border:1px solid #999;max-width:100%}
.view canvas{display:block;width:100%;height:480px;cursor:grab;touch-action:none}
.view canvas:focus{outline:2px solid #0047ff}
.hover{font-family:monospace;min-height:1.4em;padding:.2em .4em;background:#f4f4f4;border-top:1px solid #ccc}
.legend{display:flex;flex-wrap:wrap;gap:.3em;align-items:center;margin:.4em 0}
.swatch{display:inline-block;width:1.6em;text-align:center;border:1px solid #0004;font-size:.85em}
ol.stale{columns:18em;font-family:monospace;font-size:.9em}
ol.stale button{font:inherit;background:none;border:none;padding:0;color:#0047ff;cursor:pointer;text-align:left}
.hexes{display:none}
)css";

inline constexpr std::string_view kAtlasScript = R"js(
"use strict";
(function () {
  const colours = document.body.dataset;
  const PALETTE = colours.elevations.split(",");
  const EMBANKMENT = colours.embankment, OUTLINE = colours.outline, BACKGROUND = colours.background;
  const SIDES = ["up", "up-right", "down-right", "down", "down-left", "up-left"];
  const DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const HALF_WIDTH = 10, HALF_HEIGHT = 9, COLUMN_STEP = 15, ROW_STEP = 18, BANK_WIDTH = 3;
  const CORNERS = [[-5, -9], [5, -9], [10, 0], [5, 9], [-5, 9], [-10, 0]];
  // Below this many pixels between columns a hex is a few pixels: the map
  // is painted pixel by pixel, a stale hex in the outline colour. Up to the
  // next the hexes are still painted so, and only the strokes and outlines
  // drawn as lines: thousands of hex shapes in view would take too long.
  const PIXEL_MODE_STEP = 6;
  const HEX_SHAPE_STEP = 14;

  function inset(k, by) {
    const a = CORNERS[k], b = CORNERS[(k + 1) % 6];
    const length = Math.hypot(b[0] - a[0], b[1] - a[1]);
    const nx = -(b[1] - a[1]) / length * by, ny = (b[0] - a[0]) / length * by;
    return [a[0] + nx, a[1] + ny, b[0] + nx, b[1] + ny];
  }
  const BANK_SEGMENTS = [0, 1, 2, 3, 4, 5].map(k => inset(k, BANK_WIDTH / 2));
  const OUTLINE_CORNERS = CORNERS.map(p => [p[0] * 0.95, p[1] * 0.95]);

  function rgba32(hex) {
    const n = parseInt(hex.slice(1), 16);
    return (0xff000000 | ((n & 0xff) << 16) | (n & 0xff00) | ((n >> 16) & 0xff)) >>> 0;
  }
  const PALETTE32 = PALETTE.map(rgba32), OUTLINE32 = rgba32(OUTLINE), BACKGROUND32 = rgba32(BACKGROUND);

  function centreX(c) { return HALF_WIDTH + COLUMN_STEP * c; }
  function centreY(c, r) { return HALF_HEIGHT + (c % 2 === 0 ? HALF_HEIGHT : 0) + ROW_STEP * r; }
  function codeOf(sides) { return String.fromCharCode(32 + sides); }
  function sideNames(sides) {
    const names = SIDES.filter((name, k) => (sides >> k) & 1);
    return names.length ? names.join(", ") : "no embankment";
  }

  function Viewer(section, number) {
    this.number = number;
    this.width = Number(section.dataset.width);
    this.height = Number(section.dataset.height);
    this.canvas = section.querySelector("canvas");
    this.context = this.canvas.getContext("2d");
    this.hoverLine = section.querySelector(".hover");
    this.block = section.querySelector(".hexes");
    this.gridWidth = this.width > 0 && this.height > 0 ? COLUMN_STEP * (this.width - 1) + 2 * HALF_WIDTH : 0;
    this.gridHeight = ROW_STEP * this.height + HALF_HEIGHT;
    this.scale = 1;
    this.originX = 0;
    this.originY = 0;
    this.computed = new Map();
    for (const button of section.querySelectorAll("ol.stale button")) {
      const c = Number(button.dataset.column), r = Number(button.dataset.row);
      this.computed.set(r * this.width + c, Number(button.dataset.computed));
      button.addEventListener("click", () => this.centreOn(c, r));
    }
    this.listen();
  }

  Viewer.prototype.decode = function () {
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

  Viewer.prototype.fit = function () {
    const [w, h] = this.size();
    if (this.gridWidth === 0) return;
    // A small map is not blown up past four times its own size.
    this.scale = Math.min(w / this.gridWidth, h / this.gridHeight, 4) * 0.98;
    this.originX = (w - this.gridWidth * this.scale) / 2;
    this.originY = (h - this.gridHeight * this.scale) / 2;
  };

  Viewer.prototype.draw = function () {
    const [w, h, ratio] = this.size();
    const ctx = this.context;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = BACKGROUND;
    ctx.fillRect(0, 0, w, h);
    const step = COLUMN_STEP * this.scale;
    if (this.gridWidth > 0) {
      if (step < HEX_SHAPE_STEP) this.drawPixels(ratio, step < PIXEL_MODE_STEP);
      if (step >= PIXEL_MODE_STEP) this.drawHexes(w, h, ratio, step >= HEX_SHAPE_STEP);
    }
    this.canvas.dataset.scale = String(this.scale);
    this.canvas.dataset.originX = String(this.originX);
    this.canvas.dataset.originY = String(this.originY);
  };

  // One pixel at a time: each pixel takes the hex whose column and row band
  // it falls in; a stale hex is painted in the outline colour.
  Viewer.prototype.drawPixels = function (ratio, markStale) {
    const pw = this.canvas.width, ph = this.canvas.height;
    const image = this.context.createImageData(pw, ph);
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(BACKGROUND32);
    const s = this.scale * ratio, ox = this.originX * ratio, oy = this.originY * ratio;
    const columns = new Int32Array(pw);
    for (let x = 0; x < pw; ++x) {
      const c = Math.floor(((x + 0.5 - ox) / s - 2.5) / COLUMN_STEP);
      columns[x] = c >= 0 && c < this.width ? c : -1;
    }
    const width = this.width, height = this.height;
    for (let y = 0; y < ph; ++y) {
      const wy = (y + 0.5 - oy) / s;
      const evenRow = Math.floor((wy - HALF_HEIGHT) / ROW_STEP), oddRow = Math.floor(wy / ROW_STEP);
      const evenBase = evenRow >= 0 && evenRow < height ? evenRow * width : -1;
      const oddBase = oddRow >= 0 && oddRow < height ? oddRow * width : -1;
      if (evenBase < 0 && oddBase < 0) continue;
      const line = y * pw;
      for (let x = 0; x < pw; ++x) {
        const c = columns[x];
        if (c < 0) continue;
        const base = c & 1 ? oddBase : evenBase;
        if (base < 0) continue;
        const i = base + c;
        pixels[line + x] = markStale && this.stale[i] ? OUTLINE32 : PALETTE32[this.elevations[i]];
      }
    }
    this.context.putImageData(image, 0, 0);
  };

  // Only the hexes in view: one path per elevation, one for the
  // embankments, one for the stale outlines.
  Viewer.prototype.drawHexes = function (w, h, ratio, shapes) {
    const s = this.scale, ctx = this.context;
    const x0 = -this.originX / s, x1 = (w - this.originX) / s;
    const y0 = -this.originY / s, y1 = (h - this.originY) / s;
    const c0 = Math.max(0, Math.floor((x0 - 2 * HALF_WIDTH) / COLUMN_STEP));
    const c1 = Math.min(this.width - 1, Math.ceil(x1 / COLUMN_STEP));
    const r0 = Math.max(0, Math.floor((y0 - 3 * HALF_HEIGHT) / ROW_STEP));
    const r1 = Math.min(this.height - 1, Math.ceil(y1 / ROW_STEP));
    const fills = [], banks = new Path2D(), outlines = new Path2D();
    for (let r = r0; r <= r1; ++r) {
      for (let c = c0; c <= c1; ++c) {
        const i = r * this.width + c, x = centreX(c), y = centreY(c, r);
        if (shapes) {
          const e = this.elevations[i];
          const path = fills[e] || (fills[e] = new Path2D());
          path.moveTo(x + CORNERS[0][0], y + CORNERS[0][1]);
          for (let k = 1; k < 6; ++k) path.lineTo(x + CORNERS[k][0], y + CORNERS[k][1]);
          path.closePath();
        }
        const sides = this.sides[i];
        for (let k = 0; k < 6; ++k) {
          if ((sides >> k) & 1) {
            const g = BANK_SEGMENTS[k];
            banks.moveTo(x + g[0], y + g[1]);
            banks.lineTo(x + g[2], y + g[3]);
          }
        }
        if (this.stale[i]) {
          outlines.moveTo(x + OUTLINE_CORNERS[0][0], y + OUTLINE_CORNERS[0][1]);
          for (let k = 1; k < 6; ++k) outlines.lineTo(x + OUTLINE_CORNERS[k][0], y + OUTLINE_CORNERS[k][1]);
          outlines.closePath();
        }
      }
    }
    ctx.setTransform(ratio * s, 0, 0, ratio * s, ratio * this.originX, ratio * this.originY);
    const edges = shapes;
    ctx.strokeStyle = "rgba(0,0,0,0.3)";
    ctx.lineWidth = 0.6;
    for (let e = 0; e < 16; ++e) {
      if (!fills[e]) continue;
      ctx.fillStyle = PALETTE[e];
      ctx.fill(fills[e]);
      if (edges) ctx.stroke(fills[e]);
    }
    ctx.lineCap = "butt";
    ctx.strokeStyle = EMBANKMENT;
    ctx.lineWidth = BANK_WIDTH;
    ctx.stroke(banks);
    ctx.strokeStyle = OUTLINE;
    ctx.lineWidth = 1.2;
    ctx.stroke(outlines);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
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

  Viewer.prototype.zoom = function (factor, px, py) {
    const start = "atlas-zoom-start-" + this.number;
    performance.mark(start);
    this.originX = px - (px - this.originX) * factor;
    this.originY = py - (py - this.originY) * factor;
    this.scale *= factor;
    this.draw();
    performance.measure("atlas-zoom-" + this.number, start);
  };

  Viewer.prototype.centreOn = function (c, r) {
    const [w, h] = this.size();
    this.scale = Math.max(this.scale, 2);
    this.originX = w / 2 - centreX(c) * this.scale;
    this.originY = h / 2 - centreY(c, r) * this.scale;
    this.draw();
    this.canvas.scrollIntoView({block: "center"});
    this.canvas.focus({preventScroll: true});
    this.hoverLine.textContent = this.describe(r * this.width + c);
  };

  Viewer.prototype.schedule = function () {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  };

  Viewer.prototype.listen = function () {
    const canvas = this.canvas;
    let drag = null;
    canvas.addEventListener("pointerdown", event => {
      drag = {x: event.clientX, y: event.clientY};
      canvas.setPointerCapture(event.pointerId);
      canvas.focus({preventScroll: true});
    });
    canvas.addEventListener("pointerup", () => { drag = null; });
    canvas.addEventListener("pointercancel", () => { drag = null; });
    canvas.addEventListener("pointermove", event => {
      const box = canvas.getBoundingClientRect();
      if (drag) {
        this.originX += event.clientX - drag.x;
        this.originY += event.clientY - drag.y;
        drag = {x: event.clientX, y: event.clientY};
        this.schedule();
      }
      if (!this.elevations) return;
      const i = this.hexAt(event.clientX - box.left, event.clientY - box.top);
      this.hoverLine.textContent = i < 0 ? "\u00a0" : this.describe(i);
    });
    canvas.addEventListener("wheel", event => {
      event.preventDefault();
      const box = canvas.getBoundingClientRect();
      this.zoom(Math.exp(-event.deltaY * 0.002), event.clientX - box.left, event.clientY - box.top);
    }, {passive: false});
    canvas.addEventListener("keydown", event => {
      const [w, h] = this.size();
      if (event.key === "+" || event.key === "=") this.zoom(1.25, w / 2, h / 2);
      else if (event.key === "-" || event.key === "_") this.zoom(0.8, w / 2, h / 2);
      else if (event.key === "0" || event.key === "f" || event.key === "F") {
        this.fit();
        this.draw();
      } else return;
      event.preventDefault();
    });
  };

  Viewer.prototype.firstDraw = function () {
    const start = "atlas-first-draw-start-" + this.number;
    performance.mark(start);
    this.decode();
    this.fit();
    this.draw();
    performance.measure("atlas-first-draw-" + this.number, start);
  };

  const viewers = [];
  document.querySelectorAll("section.map").forEach((section, k) => viewers.push(new Viewer(section, k + 1)));
  viewers.forEach(viewer => viewer.firstDraw());
  window.addEventListener("resize", () => viewers.forEach(viewer => viewer.schedule()));
  document.body.dataset.drawn = String(viewers.length);
})();
)js";
