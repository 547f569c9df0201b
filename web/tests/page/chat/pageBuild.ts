// Builds the chat path's test page (index.html beside this file) once per run.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build, mergeConfig } from "vite";
import base from "../../../vite.config.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
export const CHAT_DIST = path.join(here, "dist");

let built: Promise<unknown> | null = null;

export function buildChatPage(): Promise<unknown> {
  built ??= build(
    mergeConfig(base, {
      root: here,
      publicDir: path.resolve(here, "../../../public"),
      logLevel: "warn",
      build: { outDir: CHAT_DIST, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
    }),
  );
  return built;
}
