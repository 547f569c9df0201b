import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser } from "playwright-core";
import { launch, openPage } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

test("the page loads over the https origin with nothing leaving it", async () => {
  const session = await openPage(browser, {
    answers: { "shell.app.info": { value: { name: "Draxe Vantel", version: "0.9.12" } } },
  });
  const { page } = session;
  expect(await page.title()).toBe("Draxe Vantel");
  expect(await page.evaluate(() => isSecureContext)).toBe(true);
  await page.waitForLoadState("networkidle");
  expect(session.outside).toEqual([]);
  expect(await session.collectProblems()).toEqual([]);
  await session.close();
});

test("a call through the bridge module reaches the fake bridge", async () => {
  const session = await openPage(browser, {
    answers: { "shell.app.info": { value: { name: "Draxe Vantel", version: "0.9.12" } } },
  });
  const calls = await session.callsTo("shell.app.info");
  expect(calls.length).toBeGreaterThan(0);
  expect(calls[0].args).toEqual({});
  await session.close();
});
