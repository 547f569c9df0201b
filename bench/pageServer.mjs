// Serves the built page to a headless Chromium context on the benchmarks'
// https test origin; every request for another origin is refused, and a path
// that names no file is answered with the page itself, as the program does.
import { readFile } from "node:fs/promises";
import path from "node:path";

export const ORIGIN = "https://vantel.test";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2" };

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
