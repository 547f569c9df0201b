// Windows that show outside pages: their own window and web view, no bridge,
// and one window per label.
import { createServer, type Server } from "node:http";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { until, windowTitles } from "./support/windows";

let program: Program;
let server: Server;
let base = "";
const reports: Record<string, string>[] = [];

// The outside page tells the test server what it can see of the program.
const PAGE = `<!doctype html><title>outside</title><script>
  const handlers = window.webkit && window.webkit.messageHandlers;
  const seen = new URLSearchParams({
    page: location.pathname,
    ipc: typeof window.__VANTEL_IPC__,
    handler: String(!!(handlers && handlers.vantel)),
  });
  fetch("/report?" + seen.toString());
</script>`;

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      res.end("ok");
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(PAGE);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  base = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
  server?.close();
});

describe("outside page windows", () => {
  it("show the page without any way into the program", async () => {
    expect(await program.invoke("open_external_webview", { url: `${base}/first`, title: "Outside one" })).toEqual({
      ok: null,
    });
    const report = await until(() => reports.find((r) => r.page === "/first"), "the outside page");
    expect(report).toMatchObject({ ipc: "undefined", handler: "false" });
    expect(windowTitles()).toContain("Outside one");
  });

  it("replace the window under a label that is in use", async () => {
    await program.invoke("open_external_webview", { url: `${base}/a`, title: "Label A", reuseLabel: "vantel-farm" });
    await until(() => reports.find((r) => r.page === "/a"), "the first page");
    await program.invoke("open_external_webview", { url: `${base}/b`, title: "Label B", reuseLabel: "vantel-farm" });
    await until(() => reports.find((r) => r.page === "/b"), "the second page");
    const titles = windowTitles();
    expect(titles).toContain("Label B");
    expect(titles).not.toContain("Label A");
  });

  it("refuse addresses that are not web pages", async () => {
    const refused = await program.invoke("open_external_webview", { url: "file:///etc/passwd" });
    expect(refused.error).toMatch(/^bad url: /);
  });
});
