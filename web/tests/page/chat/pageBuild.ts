// Builds the chat path's test page (index.html beside this file) once per run.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build, mergeConfig } from "vite";
import base from "../../../vite.config.ts";

const here = path.dirname(fileURLToPath(import.meta.url));
export const CHAT_DIST = path.join(here, "dist");

let built: Promise<unknown> | null = null;

export function buildChatPage(): Promise<unknown> {
  built ??= productionBuild();
  return built;
}

// Vitest runs with NODE_ENV "test", which would give the page React's
// development build and JSX transform; the page under test must be what ships.
async function productionBuild(): Promise<unknown> {
  const before = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    return await build(
      mergeConfig(base, {
        root: here,
        publicDir: path.resolve(here, "../../../public"),
        logLevel: "warn",
        build: { outDir: CHAT_DIST, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
      }),
    );
  } finally {
    if (before === undefined) delete process.env.NODE_ENV;
    else process.env.NODE_ENV = before;
  }
}
