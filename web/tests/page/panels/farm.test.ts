// The Farm panel on the built page with the fake bridge: the sandboxed frame,
// the probe and its blocked card, late answers, a base URL that is no web
// address, and the sync token kept out of everything the operator can read.
import { createServer, type Server, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, shot, type PageSession } from "../harness";
import { toastKinds, toasts, withPage, workspace } from "./support";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

const TOKEN = "s3cr3t&tok=en";
const DASHBOARD = "https://farm.test/farm?token=s3cr3t%26tok%3Den&client_id=client_1";

const farmAt = (base: string) => ({
  ...workspace("farm", [{ id: "farm-1-1", type: "farm" }]),
  "draxe-farm-url": base,
  "draxe-farm-token": TOKEN,
  "draxe-farm-client-id": "client_1",
});

const served: string[] = [];
const farmSite = (url: URL) => {
  if (url.origin !== "https://farm.test") return undefined;
  served.push(url.href);
  return { body: "<!doctype html><title>farm</title><h1>Farm dashboard</h1>" };
};

const farmState = (page: Page) => page.getAttribute(".vantel-farm", "data-farm-state");
const probes = async (s: PageSession) => (await s.callsTo("probe_url")).map((c) => (c.args as { url: string }).url);
const frameLoaded = (page: Page) => page.frameLocator("iframe.vantel-farm-frame").locator("h1").waitFor();
const frameDone = (page: Page) => expect.poll(() => farmState(page)).toBe("ready");

/** Everything the operator can read or point at: text, tooltips, labels and titles. */
const readable = (page: Page) =>
  page.evaluate(() =>
    [
      document.body.innerText,
      ...[...document.querySelectorAll("[title], [aria-label], [placeholder]")].flatMap((el) =>
        ["title", "aria-label", "placeholder"].map((name) => el.getAttribute(name) ?? ""),
      ),
    ].join("\n"),
  );

describe("the Farm frame", () => {
  test("frames an embeddable dashboard in the sandbox after one probe", () =>
    withPage(browser, { storage: farmAt("https://farm.test"), outsidePage: farmSite, answers: { probe_url: { value: { embeddable: true, reason: "ok", final_url: DASHBOARD } } } }, async (s) => {
      const { page } = s;
      await frameLoaded(page);
      await expect.poll(() => farmState(page)).toBe("ready");
      const frame = page.locator("iframe.vantel-farm-frame");
      expect(await frame.getAttribute("src")).toBe(DASHBOARD);
      expect(await frame.getAttribute("sandbox")).toBe("allow-scripts allow-same-origin allow-forms allow-popups");
      expect(await frame.getAttribute("title")).toBe("Draxe Farm Dashboard");
      expect(await probes(s)).toEqual([DASHBOARD]);
      expect(await page.textContent(".vantel-farm-host")).toBe("farm.test");
      expect(await page.getAttribute(".vantel-farm-host", "title")).toBe("https://farm.test/farm");
      expect(await page.locator(".vantel-farm-card").count()).toBe(0);
      expect(served).toContain(DASHBOARD);
      await shot(page, "farm-framed");
    }));

  test("lays the blocked card over the frame; its window opens without the token in any toast", () =>
    withPage(
      browser,
      {
        storage: farmAt("https://farm.test"),
        outsidePage: farmSite,
        answers: { probe_url: { value: { embeddable: false, reason: "X-Frame-Options: DENY", final_url: DASHBOARD } } },
      },
      async (s) => {
        const { page } = s;
        await frameLoaded(page);
        await expect.poll(() => farmState(page)).toBe("blocked");
        expect(await page.textContent(".vantel-farm-card-title")).toBe("Farm dashboard refused to embed.");
        expect(await page.textContent(".vantel-farm-card-hint")).toMatch(/^Server returned: X-Frame-Options: DENY\. Open the same dashboard in a standalone Vantel window/);
        expect(await page.locator("iframe.vantel-farm-frame").count()).toBe(1);
        await shot(page, "farm-blocked");

        const card = page.locator(".vantel-farm-card");
        await card.getByRole("button", { name: "Open in window" }).click();
        await expect.poll(() => toasts(page)).toEqual(["Opened Farm in window"]);
        expect(await toastKinds(page)).toEqual(["success"]);
        expect((await s.callsTo("open_external_webview")).map((c) => c.args)).toEqual([
          { url: DASHBOARD, title: "Tambrel Farm", reuseLabel: "vantel-farm" },
        ]);
        await s.setAnswer("open_external_webview", { error: `window build: cannot load ${DASHBOARD}` });
        await page.getByRole("button", { name: "Open in window", exact: true }).first().click();
        await s.setAnswer("shell.opener.open_url", { error: `no handler for ${DASHBOARD}` });
        await card.getByRole("button", { name: "Open in system browser" }).click();
        await expect.poll(() => toasts(page).then((t) => t.slice(1))).toEqual([
          "Window failed: window build: cannot load https://farm.test/farm",
          "Open failed: no handler for https://farm.test/farm",
        ]);
        expect(await toastKinds(page)).toEqual(["success", "error", "error"]);
        const text = await readable(page);
        expect(text).not.toContain("s3cr3t");
        expect(text).not.toContain("client_1");
      },
    ));

  test("a probe that answers after the frame's load still blocks; Reload clears it until the new probe answers", () =>
    withPage(browser, { storage: farmAt("https://farm.test"), outsidePage: farmSite, answers: { probe_url: { pending: true } } }, async (s) => {
      const { page } = s;
      await frameLoaded(page);
      await expect.poll(() => farmState(page)).toBe("ready");
      expect(await s.settle("probe_url", { value: { embeddable: false, reason: "CSP frame-ancestors: 'none'", final_url: DASHBOARD } })).toBe(true);
      await expect.poll(() => farmState(page)).toBe("blocked");

      // A fresh frame's load never unblocks; only a Reload does, and only until its probe answers.
      await page.getByRole("button", { name: "Reload", exact: true }).click();
      await expect.poll(() => probes(s).then((p) => p.length)).toBe(2);
      await expect.poll(() => farmState(page)).toBe("ready");
      await page.getByRole("button", { name: "Reload", exact: true }).click();
      await expect.poll(() => probes(s).then((p) => p.length)).toBe(3);
      // The second probe answers after the third began: it belongs to a frame that is gone.
      await s.settle("probe_url", { value: { embeddable: false, reason: "late", final_url: DASHBOARD } });
      await frameLoaded(page);
      await expect.poll(() => farmState(page)).toBe("ready");
      await s.settle("probe_url", { value: { embeddable: false, reason: "X-Frame-Options: SAMEORIGIN", final_url: DASHBOARD } });
      await expect.poll(() => farmState(page)).toBe("blocked");
      expect(await page.textContent(".vantel-farm-card-hint")).toContain("Server returned: X-Frame-Options: SAMEORIGIN.");
    }));

  test.each([
    ["a rejected probe", { error: "request: could not connect" }],
    ["a probe answer that is no result", { value: null }],
  ])("%s leaves the frame to decide", (_label, answer) =>
    withPage(browser, { storage: farmAt("https://farm.test"), outsidePage: farmSite, answers: { probe_url: answer } }, async (s) => {
      await frameLoaded(s.page);
      await expect.poll(() => farmState(s.page)).toBe("ready");
      expect(await toasts(s.page)).toEqual([]);
    }));
});

describe("a dashboard that cannot be reached", () => {
  // A loopback service that takes the connection and never answers, so the
  // frame neither loads nor fails and only the probe can tell why.
  let silent: Server;
  const sockets: Socket[] = [];
  let silentBase = "";
  beforeAll(async () => {
    silent = createServer((socket) => sockets.push(socket));
    await new Promise<void>((resolve) => silent.listen(0, "127.0.0.1", resolve));
    const address = silent.address();
    silentBase = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  });
  afterAll(async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((r) => silent?.close(r));
  });

  test("says which host failed and why instead of a blank frame, and Retry probes again", () =>
    withPage(
      browser,
      {
        storage: farmAt(silentBase),
        passOutside: (url) => url.origin === silentBase,
        answers: { probe_url: { error: "request: Operation timed out after 15 s without an answer" } },
      },
      async (s) => {
        const { page } = s;
        await expect.poll(() => farmState(page)).toBe("failed");
        const host = silentBase.slice("http://".length);
        expect(await page.textContent(".vantel-farm-card-title")).toBe("Farm dashboard did not load.");
        expect(await page.textContent(".vantel-farm-card-hint")).toBe(
          `${host} could not be reached: request: Operation timed out after 15 s without an answer`,
        );
        expect(await page.locator("iframe.vantel-farm-frame").count()).toBe(1);
        await shot(page, "farm-failed");
        await s.setAnswer("probe_url", { pending: true });
        await page.getByRole("button", { name: "Retry" }).click();
        await expect.poll(() => probes(s).then((p) => p.length)).toBe(2);
        expect(await farmState(page)).toBe("loading");
        expect(await page.locator(".vantel-farm-card").count()).toBe(0);
        expect(await s.settle("probe_url", { error: `request: Failed to connect to 127.0.0.1: Connection refused ${silentBase}/farm?token=s3cr3t%26tok%3Den&client_id=client_1` })).toBe(true);
        await expect.poll(() => farmState(page)).toBe("failed");
        expect(await page.textContent(".vantel-farm-card-hint")).toContain("Connection refused");
        expect(await readable(page)).not.toContain("s3cr3t");
        // The frame's request still waits on the silent service: answered
        // now, it ends before the page does.
        for (const socket of sockets) socket.end("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        await frameDone(page);
      },
    ));
});

describe("the Farm tool bar", () => {
  test("stays one line high in a narrow panel: the label and buttons keep their words whole, the host gives way", () =>
    withPage(
      browser,
      {
        storage: {
          ...farmAt("https://farm.test"),
          ...workspace("farm", [{ id: "farm-1-1", type: "farm" }, { id: "ai-default", type: "ai" }, { id: "code-1-1", type: "code" }]),
        },
        outsidePage: farmSite,
        answers: { probe_url: { value: { embeddable: true, reason: "ok", final_url: DASHBOARD } } },
      },
      async (s) => {
        const { page } = s;
        await frameLoaded(page);
        const bar = await page.$eval(".vantel-farm-toolbar", (el) => {
          const box = el.getBoundingClientRect();
          const inside = [...el.children].every((child) => {
            const r = child.getBoundingClientRect();
            return r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
          });
          const lines = [".vantel-farm-name", ".vantel-farm-tool"].flatMap((sel) =>
            [...el.querySelectorAll<HTMLElement>(sel)].map((item) => ({
              text: item.textContent,
              whole: item.scrollWidth <= item.clientWidth && item.getBoundingClientRect().height <= 24,
            })),
          );
          return { width: box.width, height: box.height, inside, lines };
        });
        expect(bar.width).toBeLessThan(400);
        expect(bar.height).toBe(32);
        expect(bar.inside).toBe(true);
        expect(bar.lines).toEqual([
          { text: "Tambrel Farm", whole: true },
          { text: "Reload", whole: true },
          { text: "Open in window", whole: true },
        ]);
        await shot(page, "farm-narrow");
      },
    ));
});

describe("a base URL that is no web address", () => {
  test.each(["javascript:alert(document.domain)", "/farm-local", "farm.example.org"])("%j loads nothing and points to Settings", (base) =>
    withPage(browser, { storage: farmAt(base) }, async (s) => {
      const { page } = s;
      await page.waitForSelector(".vantel-farm-card");
      expect(await page.textContent(".vantel-farm-card-title")).toBe("The farm base URL is not a web address.");
      expect(await page.textContent(".vantel-farm-card-hint")).toContain(`“${base}” is not an absolute http or https address`);
      expect(await page.locator("iframe").count()).toBe(0);
      expect(await page.getByRole("button", { name: "Open in window" }).isDisabled()).toBe(true);
      expect(await page.getAttribute(".vantel-farm-host", "title")).toBe(`${base}/farm`);
      expect(await readable(page)).not.toContain("s3cr3t");
      await new Promise((r) => setTimeout(r, 200));
      expect(await probes(s)).toEqual([]);
      if (base.startsWith("javascript:")) await shot(page, "farm-not-web");
      await page.getByRole("button", { name: "Open Settings" }).click();
      expect(await page.getAttribute(".vantel-rail-btn[aria-current='page']", "data-tab")).toBe("settings");
    }));
});
