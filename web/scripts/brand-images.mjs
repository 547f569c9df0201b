// Renders the brand PNGs of public/brand from the mark and the bundled fonts
// in headless Chromium. Run once after changing the mark; the outputs are
// committed: node scripts/brand-images.mjs
import { writeFile, mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const brand = path.join(web, "public/brand");
const font = (pkg, file) => pathToFileURL(path.join(web, "node_modules/@fontsource", pkg, "files", file)).href;
const mark = pathToFileURL(path.join(brand, "vantel-mark.svg")).href;

const css = `
@font-face { font-family: "Playfair Display"; font-weight: 500; src: url(${font("playfair-display", "playfair-display-latin-500-normal.woff2")}); }
@font-face { font-family: "Outfit"; font-weight: 300; src: url(${font("outfit", "outfit-latin-300-normal.woff2")}); }
html, body { margin: 0; background: transparent; }
.box { display: inline-flex; align-items: center; padding: 24px; }
.draxe { font-family: "Playfair Display"; font-weight: 500; color: #f1efe5; }
.vantel { font-family: "Outfit"; font-weight: 300; color: #b58a33; letter-spacing: .02em; }
.mono .draxe, .mono .vantel { color: #f1efe5; }
.mono img { filter: grayscale(1) brightness(2.2); }
`;

const images = {
  "vantel-lockup-horizontal.png": `<div class="box" style="gap:18px"><img src="${mark}" width="48" height="48"><span style="font-size:40px;display:flex;gap:9px;align-items:baseline"><span class="draxe">Draxe</span><span class="vantel">Vantel</span></span></div>`,
  "vantel-lockup-mono.png": `<div class="box mono" style="gap:18px"><img src="${mark}" width="48" height="48"><span style="font-size:40px;display:flex;gap:9px;align-items:baseline"><span class="draxe">Draxe</span><span class="vantel">Vantel</span></span></div>`,
  "vantel-lockup-stacked.png": `<div class="box" style="flex-direction:column;gap:14px"><img src="${mark}" width="72" height="72"><span style="font-size:34px;display:flex;gap:8px;align-items:baseline"><span class="draxe">Draxe</span><span class="vantel">Vantel</span></span></div>`,
  "assistant-avatar.png": `<div style="width:128px;height:128px;background:#0f0f12;border-radius:24px;display:grid;place-items:center"><svg width="96" height="96" viewBox="0 0 48 48" fill="none"><defs><linearGradient id="s" x1="0" y1="0" x2="48" y2="48" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#b58a33"/><stop offset="1" stop-color="#7a4a23"/></linearGradient></defs><path d="M24 8 C 34 8, 40 14, 40 24 C 40 34, 34 40, 24 40 C 14 40, 8 34, 8 24" stroke="url(#s)" stroke-width="2.5" stroke-linecap="round"/></svg></div>`,
};

const dir = await mkdtemp(path.join(tmpdir(), "vantel-brand-"));
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--disable-background-networking", "--disable-component-update", "--no-first-run", "--allow-file-access-from-files"],
});
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  for (const [name, body] of Object.entries(images)) {
    const file = path.join(dir, `${name}.html`);
    await writeFile(file, `<!doctype html><style>${css}</style><body>${body}</body>`);
    await page.goto(pathToFileURL(file).href);
    await page.evaluate(() => document.fonts.ready);
    const element = await page.$("body > *");
    await writeFile(path.join(brand, name), await element.screenshot({ omitBackground: true }));
    console.log(`wrote ${name}`);
  }
} finally {
  await browser.close();
}
