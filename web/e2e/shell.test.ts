// The page's shell in the real program: its own faces, and nothing fetched
// from outside the program's origin.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startProgram, type Program } from "./support/program";

let program: Program;

beforeAll(async () => {
  program = await startProgram();
});

afterAll(async () => {
  await program?.stop();
});

describe("the shell in the real window", () => {
  it("shows the title bar and rail in the bundled faces, with no outside request", async () => {
    await program.driver.wait(
      async () => program.driver.executeScript("return !!document.querySelector('.vantel-titlebar .vantel-titlebar-btn')"),
      20_000,
    );
    const seen = (await program.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       document.fonts.ready.then(() => {
         const faces = [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, ""));
         const resources = performance.getEntriesByType("resource").map((e) => e.name);
         done({ faces: [...new Set(faces)], resources, origin: location.origin, secure: isSecureContext,
                rail: !!document.querySelector(".vantel-rail") });
       });`,
    )) as { faces: string[]; resources: string[]; origin: string; secure: boolean; rail: boolean };
    expect(seen.rail).toBe(true);
    expect(seen.secure).toBe(true);
    for (const family of ["Playfair Display", "Outfit", "JetBrains Mono"]) expect(seen.faces).toContain(family);
    expect(seen.resources.filter((name) => /^(https?|wss?):/i.test(name))).toEqual([]);
  });
});
