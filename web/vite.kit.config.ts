import { defineConfig, mergeConfig } from "vite";
import base from "./vite.config.ts";

// The UI-kit gallery used by the page tests; never part of the program.
export default mergeConfig(
  base,
  defineConfig({
    root: "tests/page/kit",
    publicDir: "../../../public",
    build: { outDir: "dist", emptyOutDir: true },
  }),
);
