// Starts the real program under WebKitWebDriver for the page benchmarks, with
// its own home and data folders, and stops it again.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../web");
const require = createRequire(path.join(web, "package.json"));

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

/** Resolves with {driver, stop} once the program's page has been asked for. */
export async function startProgramDriver(binary, prefix) {
  const { Builder } = require("selenium-webdriver");
  const root = await mkdtemp(path.join(os.tmpdir(), prefix));
  const env = { ...process.env, HOME: root, XDG_DATA_HOME: path.join(root, "data"), XDG_CACHE_HOME: path.join(root, "cache"), XDG_CONFIG_HOME: path.join(root, "config") };
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
  let driver;
  const stop = async () => {
    await driver?.quit().catch(() => {});
    driverProcess.kill();
    await rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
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
  return { driver, stop };
}
