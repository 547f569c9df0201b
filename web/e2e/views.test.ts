// The full-page views in the real program: Settings keeps an engine URL with
// the native side across a switch to another tab and back, Datasets names the
// store the program really opened, and Tools and Routing show the catalogue
// that the program's introspection reads from an engine project under the
// test's home folder.
import { existsSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { By } from "selenium-webdriver";
import { writeEngineProject } from "./support/fakeEngine";
import { startProgram, type Program } from "./support/program";

let program: Program;
let root: string;

const TOOLS = [
  { name: "write_file", doc: "Write a file.\n\nLonger text that the catalogue leaves out." },
  { name: "read_file", doc: "Read a file from the workspace." },
  { name: "frobnicate", doc: "" },
];
const MODELS = [
  { name: "quick", tier: "fast", provider: "local", description: "Low latency", kind: "chat" },
  { name: "router-small", tier: "router", provider: "hosted", description: "Picks a lane", kind: "router" },
  { name: "lab", tier: 3, description: null },
];

beforeAll(async () => {
  program = await startProgram();
  root = await writeEngineProject(program.home, { tools: TOOLS, models: MODELS });
  await program.driver.wait(async () => program.driver.executeScript("return !!document.querySelector('.vantel-rail')"), 20_000);
});

afterAll(async () => {
  await program?.stop();
});

const click = (selector: string) => program.driver.findElement(By.css(selector)).click();
const rail = (tab: string) => click(`.vantel-rail-btn[data-tab="${tab}"]`);
const script = <T>(body: string) => program.driver.executeScript(body) as Promise<T>;
async function waitFor<T>(body: string, what: string, timeout = 20_000): Promise<T> {
  let last: unknown = null;
  try {
    await program.driver.wait(async () => {
      last = await script<unknown>(body);
      return !!last;
    }, timeout);
  } catch {
    throw new Error(`timed out waiting for ${what}; last saw ${JSON.stringify(last)}`);
  }
  return last as T;
}

async function screenshot(name: string) {
  const { writeFile } = await import("node:fs/promises");
  const dir = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";
  await program.driver.sleep(1500);
  await writeFile(`${dir}/${name}.png`, await program.driver.takeScreenshot(), "base64");
}

describe("the full-page views in the real window", () => {
  it("Settings saves an engine URL that the view shows again after a switch away and back", async () => {
    await rail("settings");
    const field = `input[data-field="engine-url"]`;
    await waitFor(`return document.querySelector('${field}')?.value === "ws://127.0.0.1:9400"`, "the engine URL from the native side");
    const input = await program.driver.findElement(By.css(field));
    await input.clear();
    await input.sendKeys("ws://127.0.0.1:9555/engine");
    await click(".vantel-tab-section[data-section='Engine connection'] .vantel-btn-filled");
    await waitFor(`return document.querySelector(".vantel-tab-section[data-section='Engine connection'] .vantel-btn-filled").textContent === "Saved"`, "Saved");
    expect(await program.invoke("get_engine_url")).toEqual({ ok: "ws://127.0.0.1:9555/engine" });

    await rail("memory");
    await waitFor(`return document.querySelector(".vantel-tab-title")?.textContent === "Memory"`, "the Memory view");
    await rail("settings");
    const shown = await waitFor<string>(
      `const v = document.querySelector('${field}')?.value; return v && v !== "ws://127.0.0.1:9400" ? v : null`,
      "the saved engine URL again",
    );
    expect(shown).toBe("ws://127.0.0.1:9555/engine");
    await screenshot("e2e-views-settings");
  });

  it("Datasets names the store where the program keeps it, under the data folder of its environment", async () => {
    await rail("datasets");
    const store = path.join(program.dataHome, "com.draxe.vantel", "vantel.db");
    const line = await waitFor<string>(
      `const note = document.querySelector(".vantel-storage-path")?.closest("p")?.textContent ?? "";
       return note.includes(${JSON.stringify(store)}) ? note : null;`,
      "the storage line naming the program's own store",
    );
    expect(line).toBe(`Persisted in SQLite at ${store}. Full-text searchable via the command palette (Ctrl+K).`);
    expect(existsSync(store)).toBe(true);
    await screenshot("e2e-views-datasets");
  });

  it("Tools and Routing show the catalogue read from the engine project", async () => {
    await rail("tools");
    const seen = await waitFor<{ names: string[]; docs: string[]; title: string; source: string; chips: string[] }>(
      `const cards = [...document.querySelectorAll(".vantel-catalogue-card")];
       if (cards.length === 0) return null;
       return {
         names: cards.map((c) => c.querySelector(".vantel-catalogue-name").textContent),
         docs: cards.map((c) => c.querySelector(".vantel-catalogue-doc").textContent),
         title: document.querySelector(".vantel-tab-section-title").textContent,
         source: document.querySelector(".vantel-tools-source").textContent,
         chips: [...document.querySelectorAll(".vantel-tier-chip")].map((c) => c.textContent),
       };`,
      "the tool catalogue",
    );
    expect(seen).toEqual({
      names: ["frobnicate", "read_file", "write_file"],
      docs: ["(no description)", "Read a file from the workspace.", "Write a file."],
      title: "Tool catalog (3)",
      source: root,
      chips: ["1 safe", "0 sensitive", "1 dangerous", "1 unknown"],
    });
    await screenshot("e2e-views-tools");

    await rail("routing");
    const groups = await waitFor<string[]>(
      `const titles = [...document.querySelectorAll(".vantel-tab-section-title")].map((t) => t.textContent);
       return titles.length > 1 ? titles : null;`,
      "the model chain",
    );
    // A numeric tier from the engine is shown as its text.
    expect(groups).toEqual(["router (1)", "fast (1)", "3 (1)", "Admin"]);
  });
});
