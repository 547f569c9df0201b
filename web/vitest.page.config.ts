import { defineConfig } from "vitest/config";

// Page tests drive the built page (web/dist) in headless Chromium; run
// `npm run build` first.
export default defineConfig({
  test: {
    include: ["tests/page/**/*.test.ts"],
    environment: "node",
    testTimeout: Number(process.env.PAGE_TEST_TIMEOUT ?? 30_000),
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
