// Starts the real program under the X display of the test run, driven by
// WebKitWebDriver, with its own home and data folders.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, mkdir, rm, symlink } from "node:fs/promises";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { Builder, type WebDriver } from "selenium-webdriver";

export const APP_URL = "vantel://app/index.html";

export interface Program {
  driver: WebDriver;
  /** The folder holding the program's home, data, cache and configuration folders. */
  root: string;
  home: string;
  dataHome: string;
  /** The WebKitWebDriver process, whose child the program is. */
  driverPid: number;
  /** Resolves with what the page's bridge answered, or with {error} when it rejected. */
  invoke(name: string, args?: unknown): Promise<{ ok?: unknown; error?: string }>;
  /** Ends the session and the driver; `keep` leaves the folders for a later start on them. */
  stop(keep?: "keep-folders"): Promise<void>;
}

async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port"))));
    });
  });
}

async function waitForDriver(port: number, driver: ChildProcess): Promise<void> {
  for (let i = 0; i < 100; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

export interface ProgramOptions {
  /** Variables added to the program's environment (after its own home and data folders). */
  env?: Record<string, string>;
  /** The `root` of an earlier start, kept by its stop: this start finds that start's store, storage and home. */
  root?: string;
}

export async function startProgram(options: ProgramOptions = {}): Promise<Program> {
  const binary = process.env.VANTEL_BIN;
  if (!binary) throw new Error("VANTEL_BIN must name the draxe-vantel executable");
  const root = options.root ?? (await mkdtemp(path.join(os.tmpdir(), "vantel-e2e-")));
  const home = path.join(root, "home");
  const dataHome = path.join(root, "data");
  await mkdir(path.join(home, "Projects"), { recursive: true });
  // The system's shared data without its desktop applications: a link handed
  // to the system must not start a browser here.
  const share = path.join(root, "share");
  await mkdir(share, { recursive: true });
  for (const part of ["glib-2.0", "mime", "icons", "themes", "fonts", "X11"]) {
    await symlink(path.join("/usr/share", part), path.join(share, part)).catch(() => {});
  }
  const port = await freePort();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_DATA_DIRS: share,
    ...options.env,
  };
  const webdriver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  await waitForDriver(port, webdriver);
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "draxe-vantel",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    })
    .build();
  await driver.get(APP_URL);

  const invoke = async (name: string, args: unknown = {}) =>
    (await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__VANTEL_IPC__.invoke(arguments[0], arguments[1]).then(
         (ok) => done({ ok }), (error) => done({ error: typeof error === "string" ? error : "not a string: " + String(error) }));`,
      name,
      args,
    )) as { ok?: unknown; error?: string };

  return {
    driver,
    root,
    home,
    dataHome,
    driverPid: webdriver.pid ?? 0,
    invoke,
    async stop(keep) {
      try {
        await driver.quit();
      } catch {
        // the program may already be gone
      }
      const exited = new Promise((r) => webdriver.once("exit", r));
      webdriver.kill();
      await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
      if (keep === "keep-folders") return;
      // The program's web processes may still be writing their caches.
      await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}
