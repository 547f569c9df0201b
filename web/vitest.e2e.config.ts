import { defineConfig } from "vitest/config";

// End-to-end runs drive the real program through WebKitWebDriver; each file
// starts its own program, so files run one after another.
export default defineConfig({
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    passWithNoTests: true,
  },
});
