// A store that cannot write, in the real program: its data folder is a small
// file system of its own, filled up while the program runs. The operator's
// turn and the answer show as not saved under one pill with the store's own
// text, and Retry, once there is room again, stores each of them once.
// Mounting needs the superuser; elsewhere the test is skipped and says why.
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { writeEngine } from "./support/fakeEngine";
import { startProgram, type Program } from "./support/program";
import { okCall, windowShot } from "./support/window";

let program: Program | undefined;
let scratch: string;
let dataHome: string;
let mounted = false;

function mountSmall(where: string): boolean {
  if (process.getuid?.() !== 0) return false;
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=16m", "tmpfs", where], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

// Fills what is left of the file system; dd ends with an error when it is full.
function fill(file: string) {
  try {
    execFileSync("dd", ["if=/dev/zero", `of=${file}`, "bs=64k"], { stdio: "ignore" });
  } catch {
    // no space left, as wanted
  }
}

interface Shown {
  turns: { id: string; role: string; unsaved: boolean }[];
  pills: { code: string; message: string }[];
}

const SHOWN = `
  const panel = document.querySelector('[data-panel-type="ai"]');
  if (!panel) return null;
  return {
    turns: [...panel.querySelectorAll("article[data-role]")].map((turn) => ({
      id: turn.getAttribute("data-turn-id"),
      role: turn.getAttribute("data-role"),
      unsaved: !!turn.querySelector(".vantel-turn-unsaved"),
    })),
    pills: [...document.querySelectorAll(".vantel-pill")].map((pill) => ({
      code: pill.getAttribute("data-code"),
      message: pill.querySelector(".vantel-pill-message")?.textContent ?? "",
    })),
  };`;

async function until(test: (s: Shown) => boolean, what: string): Promise<Shown> {
  let last: Shown | null = null;
  try {
    await program!.driver.wait(async () => {
      last = (await program!.driver.executeScript(SHOWN)) as Shown | null;
      return !!last && test(last);
    }, 20_000);
  } catch {
    throw new Error(`timed out waiting for ${what}; the screen showed ${JSON.stringify(last)}`);
  }
  return last!;
}

beforeAll(async () => {
  scratch = await mkdtemp(path.join(os.tmpdir(), "vantel-store-"));
  dataHome = path.join(scratch, "data");
  await mkdir(dataHome);
  mounted = mountSmall(dataHome);
  if (!mounted) return;
  const engine = path.join(scratch, "bin", "ostrel");
  await writeEngine(engine, [
    { type: "ready", model: "fake-7b" },
    { type: "token", delta: "An answer worth keeping." },
    { type: "done" },
  ]);
  program = await startProgram({ env: { OSTREL_BIN: engine, XDG_DATA_HOME: dataHome } });
  await program.driver.wait(
    async () =>
      program!.driver.executeScript(
        `return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`,
      ),
    30_000,
  );
});

afterAll(async () => {
  await program?.stop();
  if (mounted) execFileSync("umount", ["-l", dataHome], { stdio: "ignore" });
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("a store that cannot write", () => {
  it("shows the turns as not saved under the store's text, and Retry stores each once when there is room", async (context) => {
    if (!mounted) context.skip("mounting a small file system needs the superuser");
    const filler = path.join(dataHome, "filler");
    fill(filler);
    const input = await program!.driver.findElement({ css: '[data-panel-type="ai"] .vantel-composer-input' });
    await input.sendKeys("Keep this message", Key.ENTER);

    const refused = await until(
      (s) => s.turns.length === 2 && s.turns.every((t) => t.unsaved) && s.pills.some((p) => p.code === "store"),
      "both turns shown as not saved",
    );
    expect(refused.pills.filter((p) => p.code === "store")).toEqual([
      { code: "store", message: "Not saved: db: database or disk is full" },
    ]);
    await windowShot(program!, "store-full");

    await rm(filler);
    await program!.driver.findElement({ css: ".vantel-pill[data-code='store'] button[title='Store the turns not saved']" }).click();
    const stored = await until((s) => !s.pills.some((p) => p.code === "store") && s.turns.every((t) => !t.unsaved), "the turns stored");

    const conversation = (await program!.driver.executeScript(
      `return document.querySelector(".vantel-crow-active")?.getAttribute("data-id") ?? null`,
    )) as string;
    const turns = await okCall<{ id: string; role: string; content: string }[]>(program!, "db_get_turns", {
      conversationId: conversation,
    });
    expect(turns.map((t) => [t.role, t.content])).toEqual([
      ["user", "Keep this message"],
      ["assistant", "An answer worth keeping."],
    ]);
    // The screen shows the stored ids.
    expect(stored.turns.map((t) => t.id)).toEqual(turns.map((t) => t.id));
  });
});
