// Windows that show outside pages: their own window and web view, no bridge,
// and one window per label; the program's own failure page in place of a page
// that never loads; addresses written as a browser writes them; and no
// outside page can show the program's own document in a frame.
import { execFileSync } from "node:child_process";
import { createServer, type Server } from "node:http";
import { createServer as createSocketServer, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { screenShot, until, windowPixel, windowTitles } from "./support/windows";

let program: Program;
let server: Server;
let base = "";
const reports: Record<string, string>[] = [];
const requested: string[] = [];

// An outside page that tries to show the program's own document in a frame.
const FRAMER = `<!doctype html><title>framer</title><iframe id="inner" src="vantel://app/index.html"></iframe>`;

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
    requested.push(req.url ?? "");
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/framer") {
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end(FRAMER);
      return;
    }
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

  it("show the program's own page with Retry when the page cannot be loaded", async () => {
    // A server that drops every request until it is told to answer.
    let answer = false;
    const dropped: string[] = [];
    const answered: string[] = [];
    const flaky = createServer((req, res) => {
      if (!answer) {
        dropped.push(req.url ?? "");
        req.socket.destroy();
        return;
      }
      answered.push(req.url ?? "");
      res.writeHead(200, { "Content-Type": "text/html" });
      res.end("<!doctype html><title>back</title><h1>back</h1>");
    });
    await new Promise<void>((resolve) => flaky.listen(0, "127.0.0.1", resolve));
    const address = flaky.address();
    const port = typeof address === "object" && address ? address.port : 0;
    try {
      expect(await program.invoke("open_external_webview", { url: `http://127.0.0.1:${port}/again?k=1`, title: "Failed page" })).toEqual({ ok: null });
      await until(() => (dropped.length > 0 ? true : undefined), "the dropped request");
      // Time for the client's own retry of a dropped request, if it makes one.
      await new Promise((r) => setTimeout(r, 1000));
      answer = true;
      // The failure page's Retry has the focus: Return loads the address
      // again. Until that page is shown Return does nothing, so it is pressed
      // until the request comes.
      const id = execFileSync("xdotool", ["search", "--name", "^Failed page$"], { encoding: "utf8" }).trim().split("\n")[0];
      for (let i = 0; i < 40 && answered.length === 0; i++) {
        execFileSync("xdotool", ["windowactivate", "--sync", id]);
        execFileSync("xdotool", ["key", "--clearmodifiers", "Return"]);
        await new Promise((r) => setTimeout(r, 250));
      }
      expect(answered).toEqual(["/again?k=1"]);
    } finally {
      flaky.closeAllConnections();
      await new Promise((r) => flaky.close(r));
    }
  });

  // The failure page's background; a window that loaded nothing is white.
  const FAILURE_PAGE = "#0c0c0e";
  const showsFailurePage = (title: string) => (windowPixel(title, 24, 24) === FAILURE_PAGE ? true : undefined);
  const pressReturn = (title: string) => {
    const id = execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n")[0];
    execFileSync("xdotool", ["windowactivate", "--sync", id]);
    execFileSync("xdotool", ["key", "--clearmodifiers", "Return"]);
  };

  it("say so when the server takes the connection and never answers, and Retry asks again", async () => {
    // A socket that takes every connection and reads the requests, and never
    // writes a byte back.
    const requests: string[] = [];
    const sockets: Socket[] = [];
    const silent = createSocketServer((socket) => {
      sockets.push(socket);
      socket.on("data", (data) => {
        const line = /^GET (\S+) HTTP/m.exec(data.toString("latin1"));
        if (line) requests.push(line[1]);
      });
      socket.on("error", () => {});
    });
    await new Promise<void>((resolve) => silent.listen(0, "127.0.0.1", resolve));
    const address = silent.address();
    const port = typeof address === "object" && address ? address.port : 0;
    try {
      const title = "Silent page";
      expect(await program.invoke("open_external_webview", { url: `http://127.0.0.1:${port}/silent?k=1`, title })).toEqual({ ok: null });
      await until(() => (requests.length > 0 ? true : undefined), "the window's request");
      // The window gives the page as long as the probe gives a server.
      await until(() => showsFailurePage(title), "the failure page", 200);
      await screenShot("outside-silent-server");
      const before = requests.length;
      pressReturn(title);
      await until(() => (requests.length > before ? true : undefined), "the request Retry makes");
      expect(requests.at(-1)).toBe("/silent?k=1");
    } finally {
      for (const socket of sockets) socket.destroy();
      await new Promise((r) => silent.close(r));
    }
  });

  it("say so for a port WebKit will not connect to", async () => {
    for (const port of [1, 6000]) {
      const title = `Refused port ${port}`;
      expect(await program.invoke("open_external_webview", { url: `http://127.0.0.1:${port}/`, title, reuseLabel: "vantel-browser" })).toEqual({
        ok: null,
      });
      await until(() => showsFailurePage(title), `the failure page for port ${port}`);
      await screenShot(`outside-refused-port-${port}`);
    }
  });

  it("refuse addresses that are not web pages", async () => {
    const refused = await program.invoke("open_external_webview", { url: "file:///etc/passwd" });
    expect(refused.error).toMatch(/^bad url: /);
  });
});

describe("addresses", () => {
  // What the operator types, and the path both the probe and the window ask
  // for: the address as the page writes it (its URL().href), which is what a
  // browser sends. Nothing a browser leaves alone is escaped on the way, and
  // a "%" that starts no escape is no reason to refuse the address.
  const TABLE: [string, string][] = [
    ["/wiki/Köln", "/wiki/K%C3%B6ln"],
    ["/find?q=two words", "/find?q=two%20words"],
    ["/pipe|path?x=a|b", "/pipe|path?x=a|b"],
    ["/signed/[key]?sig=[1]|2", "/signed/[key]?sig=[1]|2"],
    ['/quote?q="x"', "/quote?q=%22x%22"],
    ["/brace/{id}?q={a}", "/brace/%7Bid%7D?q={a}"],
    ["/frag?q=1#a b|c{d}", "/frag?q=1"],
    ["/ok/100%", "/ok/100%"],
    ["/ok/%zz", "/ok/%zz"],
    ["/ok?x=%", "/ok?x=%"],
    ["/ok?x=%2", "/ok?x=%2"],
    ["/ok/frag#%zz", "/ok/frag"],
  ];

  const href = (address: string) =>
    program.driver.executeScript<string>("return new URL(arguments[0]).href;", address);

  it("open in a window and reach the probe with the path as a browser writes it", async () => {
    for (const [typed, path] of TABLE) {
      const url = await href(`${base}${typed}`);
      requested.length = 0;
      const probed = await program.invoke("probe_url", { url });
      expect(probed.error, typed).toBeUndefined();
      expect(requested, typed).toContain(path);
      requested.length = 0;
      const opened = await program.invoke("open_external_webview", { url, title: null, reuseLabel: "vantel-browser" });
      expect(opened, typed).toEqual({ ok: null });
      await until(() => (requested.includes(path) ? true : undefined), `the window's request for ${path}`);
    }
  });

  it("with a host outside ASCII are written in the host's ASCII form before they cross", async () => {
    expect(await href("https://münchen.de/")).toBe("https://xn--mnchen-3ya.de/");
    expect(await href("https://de.wikipedia.org/wiki/Köln")).toBe("https://de.wikipedia.org/wiki/K%C3%B6ln");
  });
});

describe("the program's own document", () => {
  it("cannot be shown in a frame of an outside page", async () => {
    await program.driver.executeScript(
      `const frame = document.createElement("iframe");
       frame.id = "e2e-framer";
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      `${base}/framer`,
    );
    await until(() => (requested.includes("/framer") ? true : undefined), "the outside page");
    // Time for the inner frame's load to finish or be refused.
    await new Promise((r) => setTimeout(r, 3000));
    // Had the program's document loaded, it would share the top page's
    // origin, and the top page could read its address and its text.
    const inner = await program.driver.executeScript<{ href: string; text: number } | string>(
      `const outer = document.getElementById("e2e-framer").contentWindow;
       if (!outer.frames.length) return "no frame";
       try {
         const doc = outer.frames[0].document;
         return { href: doc.location.href, text: doc.body ? doc.body.innerHTML.length : 0 };
       } catch (error) {
         return "unreadable";
       }`,
    );
    expect(inner).not.toMatchObject({ href: expect.stringMatching(/^vantel:/) });
    if (typeof inner === "object") expect(inner.text).toBe(0);
    await program.driver.executeScript(`document.getElementById("e2e-framer").remove();`);
  });
});
