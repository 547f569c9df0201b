import { test } from "vitest";
import { launch, openPage } from "./harness";
test("dbg", async () => {
  const browser = await launch();
  for (let i = 0; i < 3; i++) {
    const t0 = Date.now();
    const s = await openPage(browser, {});
    const t1 = Date.now();
    const nav = await s.page.evaluate(() => JSON.stringify(performance.getEntriesByType("navigation")[0]));
    const paint = await s.page.evaluate(() => performance.getEntriesByType("paint").map((p) => `${p.name} ${p.startTime.toFixed(0)}`));
    await s.close();
    console.log(t1 - t0, Date.now() - t1, paint, JSON.parse(nav).domContentLoadedEventEnd.toFixed(0), JSON.parse(nav).loadEventEnd.toFixed(0));
  }
  await browser.close();
});
