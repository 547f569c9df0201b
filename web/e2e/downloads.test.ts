// Downloads in the real window, against pages served on 127.0.0.1: what an
// outside page starts by itself (a script's click, a navigation by script, a
// meta refresh, window.open, a frame) writes nothing anywhere, neither in the
// standalone Browser window nor in the Farm frame of the program's own page;
// a download the operator clicks asks where to save with the file chooser and
// replaces nothing.
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { APP_URL, startProgram, type Program } from "./support/program";
import { answerDialog, clickWindow, dialogWindows, screenShot, until } from "./support/windows";

let program: Program;
let server: Server;
let base = "";
const requested: string[] = [];

// Every way a page can start a download without the operator, one per page
// (a navigation started later in the same frame would cancel an earlier one
// before its response): the address's query names the way.
const BY_ITSELF = `<!doctype html><title>Downloads by itself</title>
<a id="click" href="/att/click?name=.bashrc">a</a>
<a id="attr" href="/att/attr?name=x" download="../../notes.txt">b</a>
<script>
  const way = new URLSearchParams(location.search).get("way");
  if (way === "click") document.getElementById("click").click();
  if (way === "attr") document.getElementById("attr").click();
  if (way === "navigation") location.href = "/att/navigation?name=exists.sh";
  if (way === "popup") window.open("/att/popup?name=popup.txt");
  if (way === "meta") {
    const meta = document.createElement("meta");
    meta.httpEquiv = "refresh";
    meta.content = "0;url=/att/meta?name=../../.profile";
    document.head.append(meta);
  }
  if (way === "frame") {
    const frame = document.createElement("iframe");
    frame.src = "/att/frame?name=frame.txt";
    document.body.append(frame);
  }
</script>`;

const WAYS = ["click", "attr", "navigation", "meta", "frame"];

// One link over the whole window, so a click anywhere on it follows the link.
const CLICK = `<!doctype html><title>Click to download</title>
<style>html, body { margin: 0; height: 100%; } a { position: fixed; inset: 0; background: #cde; }</style>
<a href="/att/report?name=report.txt">report</a>
<script>addEventListener("load", () => fetch("/loaded"));</script>`;

/** Every file under `folder`, with its text, by its path relative to it. */
async function tree(folder: string, prefix = ""): Promise<Record<string, string>> {
  const out: Record<string, string> = {};
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) Object.assign(out, await tree(full, `${prefix}${entry.name}/`));
    else out[`${prefix}${entry.name}`] = await readFile(full, "utf8");
  }
  return out;
}

const downloads = () => path.join(program.home, "Downloads");

const chooser = () => until(() => dialogWindows().find((d) => d.title === "Save download"), "the file chooser", 150);

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    requested.push(url.pathname);
    if (url.pathname === "/broken") {
      // Half the promised body, then the connection drops.
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Disposition": 'attachment; filename="broken.txt"', "Content-Length": "100000" });
      res.write("x".repeat(50000), () => res.socket?.destroy());
      return;
    }
    if (url.pathname.startsWith("/att/")) {
      const name = url.searchParams.get("name") ?? "file";
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Disposition": `attachment; filename="${name}"` });
      res.end(`written by ${url.pathname}\n`);
      return;
    }
    if (url.pathname === "/loaded") {
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html" });
    // A dashboard's address names its way in its first folder.
    const way = /^\/(\w+)\/farm$/.exec(url.pathname)?.[1];
    res.end(url.pathname === "/click" ? CLICK : url.pathname === "/click-broken" ? CLICK.replace("/att/report?name=report.txt", "/broken") : way ? BY_ITSELF.replace(`get("way")`, `get("way") || ${JSON.stringify(way)}`) : BY_ITSELF);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  base = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  program = await startProgram();
  await writeFile(path.join(program.home, "notes.txt"), "the operator's notes\n");
  await writeFile(path.join(program.home, "exists.sh"), "echo original\n");
  await mkdir(downloads());
  await writeFile(path.join(downloads(), "report.txt"), "the operator's report\n");
});

afterAll(async () => {
  await program?.stop();
  server?.close();
});

/** Waits for the server to have answered each of these paths, then for a download let through to write. */
async function answered(paths: string[]): Promise<void> {
  await until(() => (paths.every((p) => requested.includes(p)) ? true : undefined), `requests for ${paths.join(", ")}`, 200);
  await new Promise((r) => setTimeout(r, 1000));
}

describe("downloads", () => {
  it("that a page in the Browser window starts by itself write nothing", async () => {
    const before = await tree(program.home);
    for (const way of [...WAYS, "popup"]) {
      requested.length = 0;
      const url = `${base}/by-itself?way=${way}`;
      expect(await program.invoke("open_external_webview", { url, title: "Downloads by itself", reuseLabel: "vantel-browser" })).toEqual({ ok: null });
      await answered(way === "popup" ? ["/by-itself"] : [`/att/${way}`]);
      if (way === "click") await screenShot("downloads-refused");
    }
    expect(requested).not.toContain("/att/popup");
    expect(await tree(program.home)).toEqual(before);
  });

  it("that a dashboard in the Farm frame starts write nothing", async () => {
    const before = await tree(program.home);
    await program.driver.wait(async () => program.driver.executeScript("return localStorage.getItem('vantel.conversations') !== null"), 20_000);
    await program.driver.executeScript(
      `localStorage.setItem("vantel.tabs", JSON.stringify({ state: { active: "farm", showInternal: false }, version: 0 }));
       localStorage.setItem("vantel.panels", JSON.stringify({ state: { panels: [{ id: "farm-dl", type: "farm", focused: true }] }, version: 0 }));
       localStorage.setItem("draxe-farm-url", arguments[0]);`,
      base,
    );
    for (const way of WAYS) {
      await program.driver.executeScript(`localStorage.setItem("draxe-farm-url", arguments[0]);`, `${base}/${way}`);
      requested.length = 0;
      await program.driver.get(APP_URL);
      // The frame's sandbox refuses a download link before any request.
      await answered(way === "attr" ? [`/${way}/farm`] : [`/${way}/farm`, `/att/${way}`]);
    }
    expect(await tree(program.home)).toEqual(before);
  });

  it("that the operator clicks ask where to save and replace nothing", async () => {
    requested.length = 0;
    expect(await program.invoke("open_external_webview", { url: `${base}/click`, title: "Click to download", reuseLabel: "vantel-browser" })).toEqual({
      ok: null,
    });
    await until(() => (requested.includes("/loaded") ? true : undefined), "the click page");

    // The operator cancels the chooser: nothing is written.
    const before = await tree(program.home);
    clickWindow("Click to download");
    answerDialog((await chooser()).id, "Escape");
    await until(() => (dialogWindows().some((d) => d.title === "Save download") ? undefined : true), "the chooser to close");
    await new Promise((r) => setTimeout(r, 500));
    expect(await tree(program.home)).toEqual(before);

    // The operator takes the offered name in the offered folder, where a
    // file of that name is kept: the download takes the next free name.
    clickWindow("Click to download");
    const dialog = await chooser();
    await screenShot("downloads-chooser");
    answerDialog(dialog.id, "Return");
    const saved = path.join(downloads(), "report (1).txt");
    for (let i = 0; i < 150; i++) {
      const files = await readdir(downloads());
      if (files.includes("report (1).txt") && !files.some((f) => f.startsWith("."))) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    expect(await readFile(saved, "utf8")).toBe("written by /att/report\n");
    expect(await readFile(path.join(downloads(), "report.txt"), "utf8")).toBe("the operator's report\n");
    expect((await readdir(downloads())).sort()).toEqual(["report (1).txt", "report.txt"]);
    await screenShot("downloads-saved");
  });

  it("that fail leave nothing under the name chosen, nor a part of it", async () => {
    requested.length = 0;
    expect(await program.invoke("open_external_webview", { url: `${base}/click-broken`, title: "Click to download", reuseLabel: "vantel-browser" })).toEqual({
      ok: null,
    });
    await until(() => (requested.includes("/loaded") ? true : undefined), "the click page");
    const before = await tree(program.home);
    clickWindow("Click to download");
    answerDialog((await chooser()).id, "Return");
    await until(() => (requested.includes("/broken") ? true : undefined), "the broken download");
    // Time for the dropped connection to end the download and its clean-up.
    await new Promise((r) => setTimeout(r, 2000));
    await screenShot("downloads-failed");
    expect(await tree(program.home)).toEqual(before);
  });
});
