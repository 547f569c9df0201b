// Figures of the chat path in headless Chromium with the fake bridge pushing
// events as fast as it can. They are printed, not asserted: only what must
// hold whatever the machine (no text lost, no more than one store update per
// frame) is checked.
import { afterAll, beforeAll, expect, test } from "vitest";
import { chromium, type Browser } from "playwright-core";
import { answers, conversation, openChat, storedTurn } from "./fixtures";
import { buildChatPage } from "./pageBuild";

let browser: Browser;
beforeAll(async () => {
  await buildChatPage();
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--disable-background-networking", "--no-first-run", "--js-flags=--expose-gc", "--enable-precise-memory-info"],
  });
});
afterAll(async () => {
  await browser?.close();
});

const figures: string[] = [];
afterAll(() => {
  console.log(`chat path figures:\n  ${figures.join("\n  ")}`);
});

type PageWindow = {
  __harness: { emit(e: string, p: unknown): void; setAnswer(n: string, a: unknown): void };
  __chat: Record<string, { getState(): Record<string, unknown>; subscribe(f: () => void): () => void }>;
  gc?: () => void;
};

test("answer deltas: throughput, store updates per frame, typewriter steps per frame, memory over ten runs", async () => {
  const session = await openChat(browser, answers([conversation("conv_a")]));
  try {
    const { page } = session;
    await page.locator(".vantel-composer-input").fill("bench");
    await page.locator(".vantel-composer-input").press("Enter");
    const result = await page.evaluate(async () => {
      const w = window as unknown as PageWindow;
      const chat = w.__chat.chat;
      const N = 20_000;
      let updates = 0;
      let frames = 0;
      let counting = true;
      const stop = chat.subscribe(() => (updates += 1));
      const frame = () => {
        frames += 1;
        if (counting) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      w.__harness.emit("vrem://event", { type: "session.start" });
      const start = performance.now();
      let expected = "";
      // Pushes arrive as separate tasks, as the native side's do, 100 at a time.
      for (let i = 0; i < N; i += 100) {
        for (let j = i; j < i + 100; j += 1) {
          const chunk = `${j} `;
          expected += chunk;
          w.__harness.emit("vrem://event", { type: "answer.delta", seq: j, text_chunk: chunk });
        }
        await new Promise((done) => setTimeout(done, 0));
      }
      while (chat.getState().liveAnswer !== expected && performance.now() - start < 10_000) {
        await new Promise((done) => requestAnimationFrame(done));
      }
      const elapsed = performance.now() - start;
      const lost = chat.getState().liveAnswer !== expected;
      counting = false;
      stop();

      // The typewriter: sample the shown length once per frame for a second.
      const live = () => Number(document.querySelector("[data-live='answer']")?.getAttribute("data-shown") ?? 0);
      const samples: number[] = [];
      const t0 = performance.now();
      while (performance.now() - t0 < 1000) {
        samples.push(live());
        await new Promise((done) => requestAnimationFrame(done));
      }
      const steps = samples.slice(1).map((n, i) => n - samples[i]);
      const typed = samples[samples.length - 1] - samples[0];
      return { N, elapsed, lost, updates, frames, typedPerSecond: typed / ((performance.now() - t0) / 1000), maxStep: Math.max(...steps), frameSamples: samples.length };
    });
    expect(result.lost).toBe(false);
    expect(result.updates).toBeLessThanOrEqual(result.frames + 2);
    figures.push(
      `${result.N} answer deltas in ${result.elapsed.toFixed(0)} ms: ${((result.N / result.elapsed) * 1000).toFixed(0)} deltas/s, no text lost`,
      `store updates ${result.updates} over ${result.frames} frames (${(result.updates / Math.max(1, result.frames)).toFixed(2)} per frame)`,
      `typewriter: ${result.typedPerSecond.toFixed(0)} characters/s over ${result.frameSamples} frames, at most ${result.maxStep} per frame`,
    );

    // Memory: ten runs of 2,000 events each, measured after a collection.
    await page.evaluate(() => (window as unknown as { __harness: { emit(e: string, p: unknown): void } }).__harness.emit("vrem://eof", null));
    const heaps = await page.evaluate(async () => {
      const w = window as unknown as PageWindow;
      const out: number[] = [];
      for (let run = 0; run < 10; run += 1) {
        w.__harness.emit("vrem://event", { type: "session.start" });
        for (let i = 0; i < 2000; i += 1) {
          const kind = i % 50 === 0 ? { type: "tool.invoke", tool_id: `t-${run}-${i}`, name: "read_file", args: { i } } : { type: "answer.delta", text_chunk: "x " };
          w.__harness.emit("vrem://event", { seq: i, ...kind });
          if (i % 200 === 0) await new Promise((done) => setTimeout(done, 0));
        }
        w.__harness.emit("vrem://event", { type: "session.end" });
        w.__harness.emit("vrem://eof", null);
        // Each run starts from the conversation as loaded, as a new page visit would.
        await new Promise((done) => setTimeout(done, 50));
        (w.__chat.chat as unknown as { setState(s: object): void }).setState({ turns: [] });
        await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50)));
        w.gc?.();
        out.push((performance as unknown as { memory: { usedJSHeapSize: number } }).memory.usedJSHeapSize);
      }
      return out;
    });
    figures.push(`heap after each of 10 runs of 2,000 events (MB): ${heaps.map((h) => (h / 1e6).toFixed(2)).join(", ")}`);
    expect(await session.collectProblems()).toEqual([]);
  } finally {
    await session.close();
  }
});

test("a 2,000-turn conversation: time until its newest screenful is painted", async () => {
  const long = Array.from({ length: 2000 }, (_, i) =>
    storedTurn("conv_long", i, i % 2 ? "assistant" : "user", i % 2 ? `Answer **${i}** with \`code\` and a list:\n\n- one\n- two` : `Question ${i}`),
  );
  const session = await openChat(browser, answers([conversation("conv_small"), conversation("conv_long", { title: "Long one" })], { db_get_turns: { value: [] } }));
  try {
    const { page } = session;
    await session.setAnswer("db_get_turns", { value: long });
    const [ms, stored] = await page.evaluate(async () => {
      const start = performance.now();
      const w = window as unknown as PageWindow;
      let loaded = 0;
      const stop = w.__chat.chat.subscribe(() => {
        if (!loaded && (w.__chat.chat.getState().turns as unknown[]).length === 2000) loaded = performance.now() - start;
      });
      (document.querySelector(".vantel-crow[data-id='conv_long'] .vantel-crow-title") as HTMLElement).click();
      while (!document.querySelector(".vantel-turn[data-turn-id='turn_conv_long_1999']")) {
        await new Promise((done) => requestAnimationFrame(done));
      }
      stop();
      // The frame after the newest turn entered the document is the one that paints it.
      await new Promise((done) => requestAnimationFrame(done));
      return [performance.now() - start, loaded];
    });
    const rendered = await page.locator(".vantel-turn").count();
    const atBottom = await page.locator(".vantel-conv-scroll").evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight < 120);
    expect(atBottom).toBe(true);
    figures.push(`2,000-turn conversation: newest screenful painted ${ms.toFixed(0)} ms after the click (turns in the chat store after ${stored.toFixed(0)} ms; ${rendered} turns rendered)`);
  } finally {
    await session.close();
  }
});
