// Opens the web page in headless Chromium at a phone's, a laptop's and a
// wide screen's width and checks what a visitor gets at each: no sideways
// scrolling, the picture within the window, as wide as the page's column and
// drawn crisp at one to three times its size (the column is at most three
// times the picture), every entry's text findable and laid over its own row of
// the picture in transparent letters (one visible list), the heading, the
// count and the time, nothing of the board's footer, and the same list for
// a screen reader without the picture read twice.
//
// Usage: node web_page_in_browser.cjs MODULES CHROMIUM PAGE EXPECTED [SHOTS]
//   MODULES   the node_modules folder that holds playwright-core
//   CHROMIUM  the browser to drive (never downloaded)
//   PAGE      the page's file
//   EXPECTED  a JSON file: title, callers, updated, entries, aria
//   SHOTS     where to leave a screenshot of each width (web-page-WIDTH.png)
'use strict';
const path = require('node:path');
const fs = require('node:fs');

const [modules, chromiumPath, pageFile, expectedFile, shots] = process.argv.slice(2);
const { chromium } = require(path.resolve(modules, 'playwright-core'));
const expected = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));

const widths = [
  { width: 412, height: 915 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];

// What the page shows at one width, measured in the page.
function measure() {
  const root = document.documentElement;
  const img = document.querySelector('figure img');
  const box = img.getBoundingClientRect();
  const rows = [...document.querySelectorAll('figure li')].map((li) => {
    const r = li.getBoundingClientRect();
    return { text: li.textContent, top: r.top, bottom: r.bottom, colour: getComputedStyle(li).color };
  });
  const found = (text) => {
    getSelection().removeAllRanges();
    return window.find(text, true, false, true);
  };
  return {
    scrollWidth: root.scrollWidth,
    clientWidth: root.clientWidth,
    title: document.title,
    heading: document.querySelector('h1')?.textContent,
    callers: document.querySelector('h2')?.textContent,
    updated: document.querySelector('main p')?.textContent,
    text: document.body.innerText,
    loaded: img.complete && img.naturalWidth > 0,
    natural: { width: img.naturalWidth, height: img.naturalHeight },
    box: { left: box.left, right: box.right, top: box.top, width: box.width, height: box.height },
    column: document.querySelector('main').clientWidth,
    rendering: getComputedStyle(img).imageRendering,
    rows,
    findable: rows.map((row) => found(row.text.slice(20))),
    cleared: getSelection().removeAllRanges(),
  };
}

const faults = [];
function check(width, holds, what) {
  if (!holds) faults.push(`${width} px: ${what}`);
}

(async () => {
  // Chromium's own sandbox needs an unprivileged user: as root it is left
  // off (playwright then passes --no-sandbox itself).
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    chromiumSandbox: process.getuid() !== 0,
  });
  try {
    for (const viewport of widths) {
      const w = viewport.width;
      const page = await browser.newPage({ viewport });
      await page.goto(`file://${path.resolve(pageFile)}`);
      await page.waitForLoadState('load');
      const m = await page.evaluate(measure);

      check(w, m.scrollWidth <= m.clientWidth, `scrolls sideways (${m.scrollWidth} px of ${m.clientWidth})`);
      check(w, m.loaded, 'the picture did not load');
      check(w, m.box.left >= 0 && m.box.right <= m.clientWidth + 0.5,
        `the picture spans ${m.box.left} to ${m.box.right} px`);
      check(w, m.rendering === 'pixelated', `the picture is drawn ${m.rendering}`);
      check(w, Math.abs(m.box.width - m.column) <= 1, `the picture is ${m.box.width} px wide in a column of ${m.column}`);
      const scale = m.box.width / m.natural.width;
      check(w, scale >= 1 && scale <= 3, `the picture is drawn at ${scale.toFixed(2)} times its size`);
      check(w, m.title === expected.title, `the title is ${JSON.stringify(m.title)}`);
      check(w, m.heading === expected.title, `the heading is ${JSON.stringify(m.heading)}`);
      check(w, m.callers === expected.callers, `the count reads ${JSON.stringify(m.callers)}`);
      check(w, m.updated === expected.updated, `the time reads ${JSON.stringify(m.updated)}`);
      check(w, !/Press|ENTER|Brasker|555-555|Ver 4\.0/.test(m.text), 'the board\'s header or footer is on the page');

      const texts = m.rows.map((row) => row.text);
      check(w, JSON.stringify(texts) === JSON.stringify(expected.entries),
        `the entries' text is ${JSON.stringify(texts)}`);
      const rowHeight = m.box.height / expected.entries.length;
      m.rows.forEach((row, i) => {
        const name = row.text.slice(20);
        check(w, m.text.includes(name), `${name} is not in the page's text`);
        check(w, m.findable[i], `${name} is not found by the browser's find`);
        check(w, row.colour === 'rgba(0, 0, 0, 0)', `${name} is written in ${row.colour}, not unseen`);
        const top = m.box.top + i * rowHeight;
        check(w, Math.abs(row.top - top) <= 1 && Math.abs(row.bottom - (top + rowHeight)) <= 1,
          `${name} lies at ${row.top} to ${row.bottom} px, its row at ${top} to ${top + rowHeight}`);
      });

      const aria = await page.locator('body').ariaSnapshot();
      check(w, aria === expected.aria.join('\n'), `a screen reader gets:\n${aria}`);

      if (shots) await page.screenshot({ path: path.join(shots, `web-page-${w}.png`) });
      await page.close();
      console.log(`${w} px: ${faults.some((f) => f.startsWith(`${w} px`)) ? 'FAILED' : 'as a visitor expects'}`);
    }
  } finally {
    await browser.close();
  }
  for (const fault of faults) console.error(`FAILED: ${fault}`);
  process.exit(faults.length === 0 ? 0 : 1);
})().catch((error) => {
  console.error(`FAILED: ${error.stack || error}`);
  process.exit(1);
});
