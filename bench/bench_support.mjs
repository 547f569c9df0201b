// What the page benchmarks share: headless Chromium showing the built page on
// the test origin, and the real program started through WebKitWebDriver.
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const web = path.resolve(here, "../web");
export const dist = path.join(web, "dist");
export const require = createRequire(path.join(web, "package.json"));
export const ORIGIN = "https://vantel.test";
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png", ".woff2": "font/woff2" };

export function launchChromium() {
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
}

/** Serves web/dist on the test origin to a browser context; other origins are refused. */
export async function serveDist(context) {
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(dist, name);
    const body = await readFile(file).catch(() => readFile(path.join(dist, "index.html")));
    await route.fulfill({ body, headers: { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" } });
  });
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/** Starts the program at `binary` with `env` under WebKitWebDriver and opens its page. */
export async function startProgram(binary, env) {
  const { Builder } = require("selenium-webdriver");
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  try {
    for (let tries = 0; ; tries++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        if (tries > 100) throw new Error("WebKitWebDriver did not start");
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "draxe-vantel", "webkitgtk:browserOptions": { binary, args: ["--automation"] } })
      .build();
    await driver.get("vantel://app/index.html");
    return { driver, driverProcess };
  } catch (error) {
    driverProcess.kill();
    throw error;
  }
}
