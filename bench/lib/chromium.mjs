// Headless Chromium for the page benchmarks: Debian's build, the built page
// served from a folder on the https test origin, nothing else reachable.
import { readFile } from "node:fs/promises";
import path from "node:path";

export const ORIGIN = "https://vantel.test";
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

export function launchChromium(require) {
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
}

/** Serves `dist` on the test origin in `context`; a path naming no file gets the page itself. */
export async function serveDist(context, dist) {
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(dist, name);
    const body = await readFile(file).catch(() => readFile(path.join(dist, "index.html")));
    await route.fulfill({ body, headers: { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" } });
  });
}
