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
  // The splash and the shell use the bundled faces.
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

test("the page asks first for the Latin files of exactly the faces its first screen draws", async () => {
  const session = await openPage(browser, { splash: true });
  const { page } = session;
  await page.waitForLoadState("networkidle");
  const { preloaded, drawn } = await page.evaluate(async () => {
    await document.fonts.ready;
    const links = [...document.querySelectorAll<HTMLLinkElement>('link[rel="preload"][as="font"]')];
    return {
      preloaded: links.map((link) => ({ href: link.href, cors: link.crossOrigin })),
      drawn: [...document.fonts]
        // The Latin subset is the one whose range begins with U+0000-00FF.
        .filter((f) => f.status === "loaded" && /^U\+0+-0*FF$/i.test(f.unicodeRange.split(",")[0].trim()))
        .map((f) => `${f.family.replace(/"/g, "")} ${f.weight}`),
    };
  });
  // "assets/jetbrains-mono-latin-400-normal-<hash>.woff2" names JetBrains Mono 400.
  const faceOf = (href: string) => {
    const match = /\/assets\/([a-z-]+)-latin-(\d{3})-normal-[\w-]+\.woff2$/.exec(href);
    if (!match) return `not a Latin face file: ${href}`;
    const family = match[1].split("-").map((word) => (word === "jetbrains" ? "JetBrains" : word[0].toUpperCase() + word.slice(1)));
    return `${family.join(" ")} ${match[2]}`;
  };
  expect(preloaded.map((link) => link.cors)).toEqual(preloaded.map(() => "anonymous"));
  expect(preloaded.map((link) => faceOf(link.href)).sort()).toEqual([...new Set(drawn)].sort());
  expect(await session.collectProblems()).toEqual([]);
  await session.close();
});

test("what the first screen leaves out is fetched while the page is idle, before any use", async () => {
  const session = await openPage(browser);
  const { page } = session;
  const fetched = () =>
    page.evaluate(() => performance.getEntriesByType("resource").map((e) => /\/assets\/([A-Za-z]+)-[\w-]+\.js$/.exec(e.name)?.[1]));
  const left = ["animationFeatures", "MarkdownRenderer", "ResizableLayout", "CommandPalette", "ShortcutHelp", "FilePicker", "SettingsView", "RoutingView"];
  // The page document names none of them: they come after the first screen.
  const html = await page.evaluate(() => fetch("./index.html").then((r) => r.text()));
  expect(left.filter((name) => html.includes(name))).toEqual([]);
  await expect
    .poll(
      async () => {
        const names = await fetched();
        return left.filter((name) => !names.includes(name));
      },
      { timeout: 10_000 },
    )
    .toEqual([]);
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
