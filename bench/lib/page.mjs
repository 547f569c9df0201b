// What the page benchmarks share: headless Chromium (Debian's build) showing
// the built page on the https test origin with nothing else reachable, and the
// real program started by WebKitWebDriver under the display in DISPLAY.
import { spawn } from "node:child_process";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web");
export const dist = path.join(web, "dist");
export const require = createRequire(path.join(web, "package.json"));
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

export function launchChromium() {
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
}

/** Serves `folder` on the test origin in `context`; a path naming no file gets the page itself, as in the program. */
export async function serveDist(context, folder = dist) {
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(folder, name);
    const body = await readFile(file).catch(() => readFile(path.join(folder, "index.html")));
    await route.fulfill({ body, headers: { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" } });
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/** Starts the program at `binary` with `env` and loads its page; answers {driver, driverProcess, stop}. */
export async function startWindow(binary, env) {
  const { Builder } = require("selenium-webdriver");
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  let driver;
  const stop = async () => {
    await driver?.quit().catch(() => {});
    driverProcess.kill();
  };
  try {
    for (let tries = 0; ; tries++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        if (tries > 100) throw new Error("WebKitWebDriver did not start");
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "draxe-vantel", "webkitgtk:browserOptions": { binary, args: ["--automation"] } })
      .build();
    await driver.get("vantel://app/index.html");
  } catch (error) {
    await stop();
    throw error;
  }
  return { driver, driverProcess, stop };
}

/** The same, with home and data folders of its own under a fresh temporary folder, removed by `stop`. */
export async function startProgramDriver(binary, prefix) {
  const root = await mkdtemp(path.join(os.tmpdir(), prefix));
  const env = {
    ...process.env,
    HOME: root,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_CONFIG_HOME: path.join(root, "config"),
  };
  try {
    const session = await startWindow(binary, env);
    return {
      ...session,
      stop: async () => {
        await session.stop();
        await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      },
    };
  } catch (error) {
    await rm(root, { recursive: true, force: true });
    throw error;
  }
}

/**
 * The memory of every process below `rootPid` (the driver, say), in bytes,
 * by kind: the program, its web and network processes, and the rest; each
 * kind as { pss, anon }, and their sum as `total`.
 */
export async function memoryBelow(rootPid) {
  const byParent = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await readFile(`/proc/${name}/stat`, "utf8").catch(() => null);
    if (!stat) continue;
    // pid (comm) state ppid ...: the command may hold spaces and parentheses.
    const close = stat.lastIndexOf(")");
    const comm = stat.slice(stat.indexOf("(") + 1, close);
    const ppid = Number(stat.slice(close + 2).split(" ")[1]);
    if (!byParent.has(ppid)) byParent.set(ppid, []);
    byParent.get(ppid).push({ pid: Number(name), comm });
  }
  const kinds = ["main", "web", "network", "other", "total"];
  const out = Object.fromEntries(kinds.map((kind) => [kind, { pss: 0, anon: 0 }]));
  const walk = async (pid) => {
    for (const child of byParent.get(pid) ?? []) {
      const text = await readFile(`/proc/${child.pid}/smaps_rollup`, "utf8").catch(() => "");
      const pss = Number(/^Pss:\s+(\d+)/m.exec(text)?.[1] ?? 0) * 1024;
      const anon = Number(/^Anonymous:\s+(\d+)/m.exec(text)?.[1] ?? 0) * 1024;
      const kind = child.comm.startsWith("WebKitWebProces")
        ? "web"
        : child.comm.startsWith("WebKitNetwork")
          ? "network"
          : child.comm.startsWith("draxe-vantel")
            ? "main"
            : "other";
      for (const into of [out[kind], out.total]) {
        into.pss += pss;
        into.anon += anon;
      }
      await walk(child.pid);
    }
  };
  await walk(rootPid);
  return out;
}
