// The telemetry HUD, the variant picker, the aurora, the error pills' extent
// and the freshness of turns, on the whole page with the fake bridge.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Browser, Page } from "playwright-core";
import { launch, shot, type AnswerTable, type PageSession } from "../harness";
import { THREE, emitEvents, openShell } from "./fixtures";
import { storedTurnRecord } from "../../support/records.mjs";

let browser: Browser;
beforeAll(async () => {
  browser = await launch();
});
afterAll(async () => {
  await browser?.close();
});

async function withShell(body: (s: PageSession) => Promise<void>, extra: AnswerTable = {}, list = THREE) {
  const session = await openShell(browser, extra, list);
  try {
    await body(session);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
}

const text = (page: Page, selector: string) => page.textContent(selector);
const waitText = (page: Page, selector: string, value: string) =>
  page.waitForFunction(([s, v]) => document.querySelector(s)?.textContent === v, [selector, value] as const);

describe("the telemetry HUD", () => {
  test("shows dashes before a run, then the tick's figures through the spring, the status word, the hint and the sparkline", () =>
    withShell(async (session) => {
      const { page } = session;
      expect([await text(page, ".vantel-hud-speed"), await text(page, ".vantel-hud-ttft"), await text(page, ".vantel-hud-cost")]).toEqual([
        "-- tok/s",
        "TTFT --",
        "$0.0000",
      ]);
      expect(await text(page, ".vantel-hud-status")).toBe("idle");
      expect(await page.locator(".vantel-sparkline polyline").count()).toBe(0);
      await emitEvents(session, [
        { type: "session.start", variant: "fast-7b" },
        { type: "agent.status", label: "reading the repository layout" },
        { type: "telemetry.tick", tokens_per_sec: 10, ttft_ms: 40.4, cost_usd: 0.0012 },
      ]);
      await waitText(page, ".vantel-hud-status", "running");
      expect(await page.getAttribute(".vantel-hud-hint", "title")).toBe("Live agent hint");
      expect(await text(page, ".vantel-variant-name")).toBe("fast-7b");
      // The spring moves the numbers through values in between.
      const seen = new Set<string>();
      for (let i = 0; i < 20 && !seen.has("10.0 tok/s"); i += 1) {
        seen.add((await text(page, ".vantel-hud-speed")) ?? "");
        await page.waitForTimeout(50);
      }
      await waitText(page, ".vantel-hud-speed", "10.0 tok/s");
      expect([...seen].some((s) => s !== "10.0 tok/s" && s !== "-- tok/s")).toBe(true);
      await waitText(page, ".vantel-hud-ttft", "TTFT 40ms");
      await waitText(page, ".vantel-hud-cost", "$0.0012");
      await emitEvents(session, [{ type: "telemetry.tick", tokens_per_sec: 20, ttft_ms: 40, cost_usd: 0.0012 }]);
      await page.waitForSelector(".vantel-sparkline polyline");
      expect(await page.getAttribute(".vantel-sparkline polyline", "points")).toBe("0.0,15.0 80.0,12.0");
      expect(await page.$eval(".vantel-hud", (el) => el.getBoundingClientRect().height)).toBe(26);
      await emitEvents(session, [{ type: "cache.hit" }]);
      await page.waitForSelector(".vantel-cache-pulse", { state: "attached" });
      expect(await page.$eval(".vantel-cache-pulse", (el) => getComputedStyle(el).display)).toBe("none");
      await shot(page, "hud-running");
    }));
});

const MODELS = [
  { name: "quick-1", tier: "fast", provider: "p", description: "Quick answers", kind: "chat" },
  { name: "router-1", tier: "router", provider: "p", description: "", kind: "router" },
  { name: "odd-1", tier: "experimental", provider: "p", description: "", kind: "chat" },
  { name: "plain-1", provider: "p", kind: "chat" },
];

describe("the variant picker", () => {
  const BADGE = ".vantel-variant-badge";
  const POPOVER = ".vantel-variant-popover";

  test("groups the model chain by tier, introspects once for two openings, and marks the operator's pick", () =>
    withShell(
      async (session) => {
        const { page } = session;
        expect(await text(page, ".vantel-variant-name")).toBe("auto");
        expect(await page.getAttribute(BADGE, "title")).toBe("Auto-route · click to pick a model");
        await page.click(BADGE);
        await page.waitForSelector(`${POPOVER} .vantel-variant-tier`);
        expect(await page.$$eval(`${POPOVER} .vantel-variant-tier`, (els) => els.map((el) => el.textContent))).toEqual([
          "router",
          "fast",
          "(untagged)",
          "experimental",
        ]);
        expect(await page.getAttribute(`${POPOVER} [role='option']:has-text('quick-1')`, "title")).toBe("Quick answers");
        expect(await page.getAttribute(`${POPOVER} [role='option']:has-text('router-1')`, "title")).toBeNull();
        await shot(page, "variant-popover");
        await page.keyboard.press("Escape");
        await page.waitForSelector(POPOVER, { state: "detached" });
        await page.click(BADGE);
        await page.click(`${POPOVER} [role='option']:has-text('quick-1')`);
        await page.waitForSelector(POPOVER, { state: "detached" });
        expect(await session.callsTo("ostrel_introspect")).toHaveLength(1);
        await waitText(page, ".vantel-variant-name", "quick-1");
        expect(await page.getAttribute(BADGE, "title")).toBe("Operator pick · click to change");
        expect(await page.locator(`${BADGE} .vantel-variant-dot`).count()).toBe(1);
        await page.click(BADGE);
        expect(await page.getAttribute(`${POPOVER} [role='option']:has-text('quick-1')`, "aria-selected")).toBe("true");
        // A press outside closes it.
        await page.mouse.click(600, 300);
        await page.waitForSelector(POPOVER, { state: "detached" });
        await page.click(BADGE);
        await page.click(`${POPOVER} [role='option']:has-text('Auto-route')`);
        await waitText(page, ".vantel-variant-name", "auto");
        expect(await page.locator(`${BADGE} .vantel-variant-dot`).count()).toBe(0);
      },
      { ostrel_introspect: { value: { tools: [], models: MODELS, source: "/src" } } },
    ));

  test("after a failed introspection shows the not-loaded line and asks no more", () =>
    withShell(
      async (session) => {
        const { page } = session;
        await page.click(BADGE);
        await page.waitForSelector(".vantel-variant-empty");
        expect(await text(page, ".vantel-variant-empty")).toBe("Model chain not loaded. Open Tools or Routing tab once to populate.");
        await page.click(BADGE);
        await page.waitForSelector(POPOVER, { state: "detached" });
        await page.click(BADGE);
        await page.waitForSelector(".vantel-variant-empty");
        expect(await session.callsTo("ostrel_introspect")).toHaveLength(1);
      },
      { ostrel_introspect: { error: "spawn: No such file or directory" } },
    ));

  test("a swap shows its reason for 2.5 s, and a newer swap starts the time again", () =>
    withShell(async (session) => {
      const { page } = session;
      const swap = (reason: string) => emitEvents(session, [{ type: "variant.swap", from_variant: "a", to_variant: "b", reason }]);
      await swap("router picked a faster lane");
      await waitText(page, ".vantel-swap-toast", "router picked a faster lane");
      const first = Date.now();
      await page.waitForTimeout(1500);
      await swap("load shed");
      await waitText(page, ".vantel-swap-toast", "load shed");
      const second = Date.now();
      await page.waitForTimeout(first + 2900 - Date.now());
      expect(await text(page, ".vantel-swap-toast")).toBe("load shed");
      await page.waitForSelector(".vantel-swap-toast", { state: "detached", timeout: 4000 });
      const gone = Date.now() - second;
      expect(gone).toBeGreaterThanOrEqual(2400);
      expect(gone).toBeLessThan(3600);
    }));
});

describe("the aurora", () => {
  const state = (page: Page) => page.getAttribute(".vantel-aurora", "data-state");

  test("runs idle, reasoning, tool and error looks, and the error look ends by itself after 3.5 s", () =>
    withShell(async (session) => {
      const { page } = session;
      expect(await state(page)).toBe("idle");
      expect(await page.$$eval(".vantel-aurora-band", (els) => els.map((el) => el.getAttribute("data-top")))).toEqual(["1", "0", "2"]);
      await emitEvents(session, [{ type: "session.start" }]);
      await page.waitForSelector(".vantel-aurora[data-state='reasoning']");
      await emitEvents(session, [{ type: "tool.invoke", tool_id: "t-1", name: "read_file", args: {} }]);
      await page.waitForSelector(".vantel-aurora[data-state='tool']");
      // The page's own clock times the look, from the change to error to the change back.
      await page.evaluate(() => {
        const w = window as unknown as { __changes: [number, string | null][] };
        w.__changes = [];
        const aurora = document.querySelector(".vantel-aurora")!;
        new MutationObserver(() => w.__changes.push([performance.now(), aurora.getAttribute("data-state")])).observe(aurora, {
          attributes: true,
          attributeFilter: ["data-state"],
        });
      });
      await emitEvents(session, [{ type: "error.surface", code: "input", veil_message: "Bad input", recoverable: true }]);
      await page.waitForSelector(".vantel-aurora[data-state='error']");
      await page.waitForSelector(".vantel-aurora[data-state='tool']", { timeout: 6000 });
      const changes = await page.evaluate(() => (window as unknown as { __changes: [number, string][] }).__changes);
      expect(changes.map(([, s]) => s)).toEqual(["error", "tool"]);
      const lasted = changes[1][0] - changes[0][0];
      expect(lasted).toBeGreaterThanOrEqual(3300);
      expect(lasted).toBeLessThan(4200);
      // The pill is still there: the look ended by its own time.
      expect(await page.locator(".vantel-pill[data-code='input']").count()).toBe(1);
    }));

  test("pulses the idle band between .1 and .18 over 6 s while the other two hold still, without animating opacity itself", () =>
    withShell(async (session) => {
      const { page } = session;
      const read = () =>
        page.$$eval(".vantel-aurora-band", (els) => els.map((el) => Number(getComputedStyle(el).opacity)));
      const seen: number[][] = [];
      for (let i = 0; i < 8; i++) {
        seen.push(await read());
        await page.waitForTimeout(400);
      }
      const pulse = seen.map(([band]) => band);
      expect(Math.min(...pulse)).toBeGreaterThanOrEqual(0.1);
      expect(Math.max(...pulse)).toBeLessThanOrEqual(0.18);
      // Three seconds into its rise it has climbed most of the way.
      expect(Math.max(...pulse) - Math.min(...pulse)).toBeGreaterThan(0.05);
      expect(new Set(pulse).size).toBeGreaterThan(3);
      expect(seen.every(([, top, bottom]) => top === 0.05 && bottom === 0.05)).toBe(true);
      // An animation run by the engine would ask for a frame at every refresh: the page's own steps drive the band.
      const animated = await page.$$eval(".vantel-aurora-band", (els) =>
        els.flatMap((el) => el.getAnimations().flatMap((a) => Object.keys((a.effect as KeyframeEffect).getKeyframes()[0] ?? {}))),
      );
      expect(animated).not.toContain("opacity");
      expect(animated).toEqual([]);
    }));

  test("rests the idle breath after 10 s without the operator's pointer or keys, and breathes again at the next move", () =>
    withShell(async (session) => {
      const { page } = session;
      const read = () => page.$eval(".vantel-aurora-band[data-top='1']", (el) => getComputedStyle(el).opacity);
      await page.mouse.move(600, 400);
      await page.waitForSelector(".vantel-aurora[data-state='idle'][data-paused='false']");
      // Not before its time: at 8 s the breath still moves.
      await page.waitForTimeout(8000);
      expect(await page.getAttribute(".vantel-aurora", "data-paused")).toBe("false");
      await page.waitForSelector(".vantel-aurora[data-state='idle'][data-paused='true']", { timeout: 4000 });
      const held = await read();
      await page.waitForTimeout(1000);
      expect(await read()).toBe(held);
      await page.mouse.move(620, 420);
      await page.waitForSelector(".vantel-aurora[data-state='idle'][data-paused='false']");
      // A run's look does not rest.
      await page.waitForTimeout(200);
      await emitEvents(session, [{ type: "session.start" }]);
      await page.waitForSelector(".vantel-aurora[data-state='reasoning'][data-paused='false']");
    }), 40_000);

  test("holds the bands still while the window has lost the focus or is hidden, and moves them again once it is back", () =>
    withShell(async (session) => {
      const { page } = session;
      await emitEvents(session, [{ type: "session.start" }]);
      await page.waitForSelector(".vantel-aurora[data-state='reasoning'][data-paused='false']");
      const read = () =>
        page.$$eval(".vantel-aurora-band", (els) => els.map((el) => `${getComputedStyle(el).opacity} ${getComputedStyle(el).transform}`).join("; "));
      const sample = async () => {
        const seen = new Set<string>();
        for (let i = 0; i < 6; i++) {
          seen.add(await read());
          await page.waitForTimeout(150);
        }
        return seen.size;
      };
      expect(await sample()).toBeGreaterThan(3);
      for (const leave of [
        () => page.evaluate(() => {
          document.hasFocus = () => false;
          window.dispatchEvent(new Event("blur"));
        }),
        () => page.evaluate(() => {
          Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
          document.dispatchEvent(new Event("visibilitychange"));
        }),
      ]) {
        await leave();
        await page.waitForSelector(".vantel-aurora[data-state='reasoning'][data-paused='true']");
        expect(await sample()).toBe(1);
        await page.evaluate(() => {
          document.hasFocus = () => true;
          Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
          window.dispatchEvent(new Event("focus"));
          document.dispatchEvent(new Event("visibilitychange"));
        });
        await page.waitForSelector(".vantel-aurora[data-state='reasoning'][data-paused='false']");
        expect(await sample()).toBeGreaterThan(3);
      }
    }));
});

describe("the error pills", () => {
  test("are as wide as their content and take their own band: a fatal pill leaves the New conversation button and panel headers free", () =>
    withShell(async (session) => {
      const { page } = session;
      await emitEvents(session, [
        { type: "error.surface", code: "config", veil_message: "Engine config missing", recoverable: false },
        { type: "error.surface", code: "OSTREL_UNAVAILABLE", veil_message: "The engine program was not found", recoverable: true },
      ]);
      await page.waitForSelector(".vantel-pill[data-code='OSTREL_UNAVAILABLE']");
      await page.waitForTimeout(400);
      for (const selector of [".vantel-clist-new", ".vantel-panel-split", ".vantel-panel-close"]) {
        const free = await page.$eval(selector, (el) => {
          const box = el.getBoundingClientRect();
          const found = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return !!found && (found === el || el.contains(found));
        });
        expect([selector, free]).toEqual([selector, true]);
      }
      const widths = await page.$$eval(".vantel-pill", (els) => els.map((el) => el.getBoundingClientRect().width));
      expect(Math.max(...widths)).toBeLessThan(480);
      await emitEvents(session, [{ type: "error.surface", code: "provider", veil_message: `Provider failed: ${"very long cause ".repeat(30)}`, recoverable: true }]);
      await page.waitForSelector(".vantel-pill[data-code='provider']");
      await page.waitForTimeout(400);
      const long = await page.$eval(".vantel-pill[data-code='provider']", (el) => el.getBoundingClientRect().width);
      expect(long).toBeLessThanOrEqual(720);
      expect(long).toBeGreaterThan(600);
      // Wrapped to three lines and cut there: the rest is in the tooltip and the copy.
      const cut = await page.$eval(".vantel-pill[data-code='provider'] .vantel-pill-message", (el) => ({
        cut: el.scrollHeight > el.clientHeight,
        lines: Math.round(el.clientHeight / parseFloat(getComputedStyle(el).lineHeight)),
      }));
      expect(cut).toEqual({ cut: true, lines: 3 });
      await shot(page, "error-pills");
    }));
});

describe("fresh turns", () => {
  const turn = (position: number, role: string, content: string) =>
    storedTurnRecord("conv_b", position, role, content, { id: `turn_b${position}`, ts: Date.now() });

  test("a conversation reopened right after its answer does not glow; a turn sent now does", () =>
    withShell(async (session) => {
      const { page } = session;
      await session.setAnswer("db_get_turns", { value: [turn(0, "user", "Question"), turn(1, "assistant", "Answer just stored")] });
      await page.click(".vantel-crow[data-id='conv_b'] .vantel-crow-title");
      await page.waitForSelector(".vantel-turn[data-turn-id='turn_b1']");
      expect(await page.locator(".vantel-turn-fresh").count()).toBe(0);
      await page.locator(".vantel-composer-input").fill("A new question");
      await page.locator(".vantel-composer-input").press("Enter");
      await page.waitForSelector(".vantel-turn-user.vantel-turn-fresh");
      await page.waitForSelector(".vantel-turn-fresh", { state: "detached", timeout: 3000 });
    }));
});
