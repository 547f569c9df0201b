// The real program in its real window: size and title, a command through the
// real bridge, and pages of other origins kept away from it.
import { execFileSync } from "node:child_process";
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_URL, startProgram, type Program } from "./support/program";

let program: Program;
let server: Server;
let outside = "";

// A page of another origin that tries every way into the bridge and tells its
// parent what happened.
const OUTSIDE_PAGE = `<!doctype html><script>
  (async () => {
    const report = { ipc: typeof window.__VANTEL_IPC__, handler: false, reply: null };
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vantel;
    if (channel) {
      report.handler = true;
      try {
        report.reply = await channel.postMessage({ t: "guess", k: "invoke", n: "db_list_conversations", a: "{}" });
      } catch (e) { report.reply = "rejected: " + e; }
    }
    parent.postMessage(JSON.stringify(report), "*");
  })();
</script>`;

beforeAll(async () => {
  server = createServer((_req, res) => {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(OUTSIDE_PAGE);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  outside = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/frame.html`;
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
  server?.close();
});

describe("the main window", () => {
  it("opens at 1200 x 800, frameless, titled Draxe Vantel, and keeps its minimum size", async () => {
    const rect = await program.driver.manage().window().getRect();
    expect([rect.width, rect.height]).toEqual([1200, 800]);
    expect(await program.driver.getTitle()).toBe("Draxe Vantel");
    const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    expect(tree).toMatch(/"Draxe Vantel": \("draxe-vantel" [^)]*\)\s+1200x800/);

    await program.driver.manage().window().setRect({ width: 500, height: 400 });
    const smallest = await program.driver.manage().window().getRect();
    expect(smallest.width).toBeGreaterThanOrEqual(800);
    expect(smallest.height).toBeGreaterThanOrEqual(600);
    await program.driver.manage().window().setRect({ width: 1200, height: 800 });
  });

  it("shows the program's page with its root element", async () => {
    expect(await program.driver.getCurrentUrl()).toBe(APP_URL);
    const root = await program.driver.executeScript("return !!document.getElementById('root')");
    expect(root).toBe(true);
  });
});

describe("the bridge", () => {
  it("answers commands and shell operations, and rejects with plain texts", async () => {
    expect(await program.invoke("shell.app.info")).toEqual({ ok: { name: "Draxe Vantel", version: "0.9.12" } });
    expect(await program.invoke("shell.path.home_dir")).toEqual({ ok: program.home });
    expect(await program.invoke("no_such_command")).toEqual({ error: "command no_such_command not found" });
    expect(await program.invoke("shell.fs.read_dir", { path: "Documents" })).toEqual({
      error: "not allowed: Documents",
    });
    // The page's conversation list makes the store's first conversation at start.
    await program.driver.wait(
      async () => program.driver.executeScript(`return !!document.querySelector('.vantel-clist[data-ready="true"]')`),
      20_000,
    );
    const listed = await program.invoke("db_list_conversations");
    expect((listed.ok as { title: string }[]).map((c) => c.title)).toEqual(["New conversation"]);
    const bad = await program.invoke("db_set_pinned", { id: "conv_x", pinned: 1 });
    expect(bad.error).toMatch(/pinned/);
  });

  it("keeps a framed page of another origin out", async () => {
    const report = await program.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.addEventListener("message", (e) => done(e.data), { once: true });
       const frame = document.createElement("iframe");
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      outside,
    );
    const seen = JSON.parse(report as string);
    expect(seen.ipc).toBe("undefined");
    // The view's message channel is visible to frames, but without the launch
    // token nothing passes.
    if (seen.handler) expect(String(seen.reply)).toMatch(/not allowed/);
  });

  it("stays on its own origin when the page tries to navigate away", async () => {
    await program.driver.executeScript("location.href = arguments[0]", outside);
    await new Promise((r) => setTimeout(r, 1500));
    expect(await program.driver.getCurrentUrl()).toBe(APP_URL);
    expect(await program.invoke("shell.app.info")).toEqual({ ok: { name: "Draxe Vantel", version: "0.9.12" } });
  });
});
