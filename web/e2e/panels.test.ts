// The Browser and Farm panels in the real window, against pages served on
// 127.0.0.1: the Browser hands its address to the one "vantel-browser"
// window, which has no way into the program; the Farm frames a dashboard
// that allows it and shows its card for one that sends X-Frame-Options: DENY.
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import path from "node:path";
import { By, Key, until as driverUntil } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_URL, startProgram, type Program } from "./support/program";
import { until, windowTitles } from "./support/windows";

let program: Program;
let server: Server;
let base = "";
let host = "";
const reports: Record<string, string>[] = [];
const served: string[] = [];
// What the program's web views asked for, without the probe's requests.
const viewed: string[] = [];

// Every page tells the test server where it is and what it can see of the program.
const PAGE = `<!doctype html><title>outside</title><h1>Loopback page</h1><script>
  const handlers = window.webkit && window.webkit.messageHandlers;
  fetch("/report?" + new URLSearchParams({
    page: location.pathname,
    framed: String(window.top !== window.self),
    ipc: typeof window.__VANTEL_IPC__,
    handler: String(!!(handlers && handlers.vantel)),
  }).toString());
</script>`;

const reportOf = (page: string) => until(() => reports.find((r) => r.page === page), `a report from ${page}`, 150);

async function screenshot(name: string) {
  // The view draws only when something on it changes, and a screenshot waits
  // for a drawing: with an outside window in front and nothing moving, the
  // main window would never be drawn. It comes to the front first, as the
  // operator's eye would bring it.
  execFileSync("xdotool", ["search", "--name", "^Draxe Vantel$", "windowactivate", "--sync"]);
  const folder = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, `e2e-${name}.png`), await program.driver.takeScreenshot(), "base64");
}

/**
 * Reloads the program's page with these local-storage entries in place. The
 * page writes its stores while it starts, so the entries go in once it has
 * settled (its conversation list is hydrated).
 */
async function reloadWith(entries: Record<string, string>) {
  await program.driver.wait(async () => program.driver.executeScript("return localStorage.getItem('vantel.conversations') !== null"), 20_000);
  await new Promise((r) => setTimeout(r, 300));
  await program.driver.executeScript(
    "for (const [k, v] of Object.entries(arguments[0])) localStorage.setItem(k, v);",
    entries,
  );
  await program.driver.get(APP_URL);
}

const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });
const only = (id: string, type: string, payload?: unknown) =>
  envelope({ panels: [{ id, type, focused: true, ...(payload ? { payload } : {}) }] });

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      res.end("ok");
      return;
    }
    served.push(url.pathname + url.search);
    if (!String(req.headers["user-agent"]).includes("embedding-probe")) viewed.push(url.pathname);
    const headers: Record<string, string> = { "Content-Type": "text/html" };
    if (url.pathname.startsWith("/deny/")) headers["X-Frame-Options"] = "DENY";
    res.writeHead(200, headers);
    res.end(PAGE);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  host = `127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  base = `http://${host}`;
  program = await startProgram();
  await program.driver.wait(async () => program.driver.executeScript("return !!document.querySelector('.vantel-rail')"), 20_000);
});

afterAll(async () => {
  await program?.stop();
  server?.close();
});

describe("the Browser panel in the real window", () => {
  it("hands its address to one bridgeless window labelled vantel-browser, and each new address to the same window", async () => {
    await reloadWith({ "vantel.tabs": envelope({ active: "browser", showInternal: false }), "vantel.panels": only("browser-e2e", "browser", { url: `${base}/first` }) });
    expect(await reportOf("/first")).toMatchObject({ framed: "false", ipc: "undefined", handler: "false" });
    const line = await program.driver.wait(driverUntil.elementLocated(By.css(".vantel-browser-card-line")), 10_000);
    await program.driver.wait(driverUntil.elementTextIs(line, "Standalone window opened. Continue there, or use Open in window again."), 10_000);
    expect(windowTitles().filter((t) => t === host)).toHaveLength(1);
    await screenshot("browser-handed-off");

    const field = await program.driver.findElement(By.css('input[aria-label="Address"]'));
    await field.clear();
    await field.sendKeys(`${base}/second`, Key.ENTER);
    expect(await reportOf("/second")).toMatchObject({ ipc: "undefined", handler: "false" });
    await until(() => (windowTitles().filter((t) => t === host).length === 1 ? true : undefined), "one browser window");

    // The window is the one under "vantel-browser": opening another page
    // under that label replaces it.
    await program.invoke("open_external_webview", { url: `${base}/third`, title: "Replaced browser", reuseLabel: "vantel-browser" });
    await reportOf("/third");
    await until(() => (windowTitles().includes(host) ? undefined : true), "the browser window to be replaced");
    expect(windowTitles()).toContain("Replaced browser");
  });

  it("hands off an address whose % starts no escape, exactly as the page wrote it", async () => {
    served.length = 0;
    await reloadWith({
      "vantel.tabs": envelope({ active: "browser", showInternal: false }),
      "vantel.panels": only("browser-e2e", "browser", { url: `${base}/ok/100%/[a]|b?x=%2` }),
    });
    const line = await program.driver.wait(driverUntil.elementLocated(By.css(".vantel-browser-card-line")), 10_000);
    await program.driver.wait(driverUntil.elementTextIs(line, "Standalone window opened. Continue there, or use Open in window again."), 10_000);
    await until(() => (served.includes("/ok/100%/[a]|b?x=%2") ? true : undefined), "the window's request");
  });
});

describe("the Farm panel in the real window", () => {
  const farmAt = (prefix: string) => ({
    "vantel.tabs": envelope({ active: "farm", showInternal: false }),
    "vantel.panels": only("farm-e2e", "farm"),
    "draxe-farm-url": `${base}/${prefix}`,
    "draxe-farm-token": "e2e-token&x=1",
    "draxe-farm-client-id": "e2e_client",
  });
  const farmState = () => program.driver.executeScript<string | null>("return document.querySelector('.vantel-farm')?.getAttribute('data-farm-state') ?? null");

  it("frames a dashboard that allows it", async () => {
    await reloadWith(farmAt("open"));
    const report = await reportOf("/open/farm");
    expect(report).toMatchObject({ framed: "true", ipc: "undefined" });
    expect(served).toContain("/open/farm?token=e2e-token%26x%3D1&client_id=e2e_client");
    await program.driver.wait(async () => (await farmState()) === "ready", 10_000);
    await new Promise((r) => setTimeout(r, 500));
    expect(await farmState()).toBe("ready");
    await screenshot("farm-framed");
  });

  it("shows why a dashboard that sends X-Frame-Options: DENY is not framed, and opens it in its own window", async () => {
    await reloadWith(farmAt("deny"));
    await program.driver.wait(async () => (await farmState()) === "blocked", 15_000);
    const hint = await program.driver.findElement(By.css(".vantel-farm-card-hint")).getText();
    expect(hint).toMatch(/^Server returned: X-Frame-Options: DENY\. /);
    expect(reports.some((r) => r.page === "/deny/farm" && r.framed === "true")).toBe(false);
    const text = await program.driver.executeScript<string>("return document.body.innerText");
    expect(text).not.toContain("e2e-token");
    await screenshot("farm-blocked");

    await program.driver.findElement(By.css(".vantel-farm-card .vantel-farm-action-primary")).click();
    // The toast shows for three seconds from the window's opening, which on a
    // busy machine can be over before the page in it has loaded: read it first.
    const toast = await program.driver.wait(driverUntil.elementLocated(By.css(".vantel-toast-message")), 5_000);
    expect(await toast.getText()).toBe("Opened Farm in window");
    expect(await reportOf("/deny/farm")).toMatchObject({ framed: "false", ipc: "undefined", handler: "false" });
    expect(windowTitles()).toContain("Tambrel Farm");
  });

  it("loads the dashboard once per mount beside another panel", async () => {
    viewed.length = 0;
    await reloadWith({
      ...farmAt("beside"),
      "vantel.panels": envelope({ panels: [{ id: "ai-default", type: "ai" }, { id: "farm-e2e", type: "farm", focused: true }] }),
    });
    await reportOf("/beside/farm");
    await program.driver.wait(async () => (await farmState()) === "ready", 10_000);
    // Time for a second load, had the frame been moved once it was in the page.
    await new Promise((r) => setTimeout(r, 1500));
    expect(viewed.filter((p) => p === "/beside/farm")).toEqual(["/beside/farm"]);
  });

  it("says which host refused the connection instead of leaving the frame blank", async () => {
    // A port that was free a moment ago: nothing listens there.
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, "127.0.0.1", resolve));
    const address = closed.address();
    const port = typeof address === "object" && address ? address.port : 0;
    await new Promise((r) => closed.close(r));
    await reloadWith({ ...farmAt("unused"), "draxe-farm-url": `http://127.0.0.1:${port}` });
    await program.driver.wait(async () => (await farmState()) === "failed", 20_000);
    expect(await program.driver.findElement(By.css(".vantel-farm-card-title")).getText()).toBe("Farm dashboard did not load.");
    const hint = await program.driver.findElement(By.css(".vantel-farm-card-hint")).getText();
    expect(hint).toMatch(new RegExp(`^127\\.0\\.0\\.1:${port} could not be reached: request: .*(connect|refused)`, "i"));
    expect(hint).not.toContain("e2e-token");
    await screenshot("farm-refused");
  });
});
