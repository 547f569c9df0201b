// Links in the standalone Browser window that ask for a new window (a target
// link, window.open) go to the system's browser, and only after the
// operator's own click: a script alone opens nothing. The system's browser
// here is a stand-in that writes each address it is given to a file.
import { mkdir, mkdtemp, readFile, rm, symlink, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";
import { clickWindow, until } from "./support/windows";

let program: Program;
let server: Server;
let base = "";
let root = "";
let opened = "";
const requested: string[] = [];

// The left half is a target link, the right half a button that calls
// window.open; as the page loads, a script tries window.open by itself.
const PAGE = (base: string) => `<!doctype html><title>Links page</title>
<style>html, body { margin: 0; height: 100%; } a, button { position: fixed; top: 0; bottom: 0; width: 50%; border: 0; }
a { left: 0; background: #cde; } button { right: 0; background: #edc; }</style>
<a href="${base}/by-link" target="_blank">link</a>
<button onclick="window.open('${base}/by-button')">button</button>
<script>window.open("${base}/by-script"); setTimeout(() => window.open("${base}/by-timer"), 200);</script>`;

async function systemBrowser(): Promise<Record<string, string>> {
  root = await mkdtemp(path.join(os.tmpdir(), "vantel-e2e-opener-"));
  opened = path.join(root, "opened.txt");
  const share = path.join(root, "share");
  await mkdir(path.join(share, "applications"), { recursive: true });
  for (const part of ["glib-2.0", "mime", "icons", "themes", "fonts", "X11"]) {
    await symlink(path.join("/usr/share", part), path.join(share, part)).catch(() => {});
  }
  await writeFile(
    path.join(share, "applications", "vantel-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=/bin/sh -c 'printf "%%s\\\\n" "$1" >> ${opened}' sh %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n",
  );
  const config = path.join(root, "config");
  await mkdir(config);
  await writeFile(
    path.join(config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=vantel-test-browser.desktop\nx-scheme-handler/https=vantel-test-browser.desktop\n",
  );
  return { XDG_DATA_DIRS: share, XDG_CONFIG_HOME: config };
}

const openedAddresses = async () => (await readFile(opened, "utf8").catch(() => "")).split("\n").filter(Boolean);

beforeAll(async () => {
  server = createServer((req, res) => {
    requested.push(req.url ?? "");
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(PAGE(base));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  base = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  program = await startProgram({ env: await systemBrowser() });
});

afterAll(async () => {
  await program?.stop();
  server?.close();
  if (root) await rm(root, { recursive: true, force: true });
});

describe("the standalone Browser window", () => {
  it("hands a clicked target link and a clicked window.open to the system's browser, and nothing a script opens alone", async () => {
    expect(await program.invoke("open_external_webview", { url: `${base}/links`, title: "Links page", reuseLabel: "vantel-browser" })).toEqual({
      ok: null,
    });
    await until(() => (requested.includes("/links") ? true : undefined), "the links page");
    // Time for the page's own script and its timer to try.
    await new Promise((r) => setTimeout(r, 1500));
    clickWindow("Links page", 0.25);
    for (let i = 0; i < 100 && (await openedAddresses()).length === 0; i++) await new Promise((r) => setTimeout(r, 100));
    clickWindow("Links page", 0.75);
    await new Promise((r) => setTimeout(r, 2000));
    expect(await openedAddresses()).toEqual([`${base}/by-link`, `${base}/by-button`]);
    // Nothing was loaded in the program's own windows either.
    expect(requested.filter((url) => url.startsWith("/by-"))).toEqual([]);
  });
});
