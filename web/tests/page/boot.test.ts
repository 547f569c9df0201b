import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launch, openPage, ORIGIN } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

test("the page loads over the https origin with its fonts and nothing leaving it", async () => {
  const session = await openPage(browser, { splash: true });
  const { page } = session;
  expect(await page.title()).toBe("Draxe Vantel");
  expect(await page.evaluate(() => isSecureContext)).toBe(true);
  await page.waitForLoadState("networkidle");
  const faces = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replace(/"/g, "")} ${f.weight}`);
  });
  // The splash and the shell use the three bundled faces.
  for (const face of ["Playfair Display 500", "Outfit 300", "Outfit 400", "JetBrains Mono 400"]) expect(faces).toContain(face);
  const fontUrls = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((e) => e.name).filter((n) => n.endsWith(".woff2")),
  );
  expect(fontUrls.length).toBeGreaterThan(0);
  for (const url of fontUrls) expect(url.startsWith(`${ORIGIN}/assets/`)).toBe(true);
  expect(session.outside).toEqual([]);
  expect(await session.collectProblems()).toEqual([]);
  await session.close();
});

test("the page icon and brand mark are served from the asset set", async () => {
  const session = await openPage(browser);
  const { page } = session;
  const icon = await page.evaluate(() => (document.querySelector('link[rel="icon"]') as HTMLLinkElement).href);
  expect(icon).toBe(`${ORIGIN}/brand/vantel-app-icon.png`);
  for (const key of ["/brand/vantel-app-icon.png", "/brand/vantel-mark.svg", "/mark.svg", "/brand/assistant-avatar.png"]) {
    const type = await page.evaluate(async (url) => (await fetch(url)).headers.get("content-type"), key);
    expect(type, key).toMatch(/^image\//);
  }
  await session.close();
});

test("a call through the bridge module reaches the fake bridge", async () => {
  const session = await openPage(browser);
  await session.page.getByRole("button", { name: "Minimize" }).click();
  // The chat path makes its own store calls at start; only the window's are checked.
  const calls = (await session.calls()).filter((c) => c.name.startsWith("shell.window."));
  expect(calls).toEqual([{ name: "shell.window.minimize", args: {} }]);
  await session.close();
});
