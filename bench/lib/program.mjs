// The real program for the page benchmarks: started by WebKitWebDriver under
// the display in DISPLAY, with the environment given, its page loaded.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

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

/** Answers {driver, stop}; `stop` ends the session and the driver. */
export async function startWindow(require, binary, env) {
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
  return { driver, stop };
}
