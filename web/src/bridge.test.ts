import { afterEach, describe, expect, test } from "vitest";
import { invoke, listen, NO_BRIDGE } from "./bridge";

type Handler = (payload: unknown) => void;

function install(invokeImpl: (name: string, args: unknown) => Promise<unknown>) {
  const listeners = new Set<Handler>();
  const seen: { name: string; args: unknown }[] = [];
  (globalThis as { window?: unknown }).window = {
    __VANTEL_IPC__: {
      invoke: (name: string, args: unknown) => {
        seen.push({ name, args });
        return invokeImpl(name, args);
      },
      listen: (_event: string, handler: Handler) => {
        listeners.add(handler);
        return () => listeners.delete(handler);
      },
    },
  };
  return { seen, listeners };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("invoke", () => {
  test("sends JSON-normalised arguments", async () => {
    const { seen } = install(async () => 1);
    await invoke("db_get", { id: "c", skip: undefined, fn: () => 1, when: new Date(0), nested: { n: NaN } });
    expect(seen[0]).toEqual({
      name: "db_get",
      args: { id: "c", when: "1970-01-01T00:00:00.000Z", nested: { n: null } },
    });
  });

  test("answers null for a command that returns nothing", async () => {
    install(async () => undefined);
    await expect(invoke("pty_kill")).resolves.toBeNull();
  });

  test.each([
    ["a plain text", "db: disk I/O error", "db: disk I/O error"],
    ["an Error", new Error("not allowed: shell.fs.read_text_file"), "not allowed: shell.fs.read_text_file"],
    ["an object with a message", { message: "command x not found" }, "command x not found"],
    ["a number", 7, "7"],
  ])("rejects with a plain string when the bridge rejects with %s", async (_label, reason, text) => {
    install(() => Promise.reject(reason));
    await expect(invoke("anything")).rejects.toBe(text);
  });

  test("rejects with a text for arguments that cannot be serialised, without calling", async () => {
    const { seen } = install(async () => null);
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    await expect(invoke("db_x", loop)).rejects.toMatch(/^invalid args for db_x: /);
    expect(seen).toEqual([]);
  });

  test("rejects with a text when the page runs outside the program", async () => {
    await expect(invoke("shell.app.info")).rejects.toBe(NO_BRIDGE);
  });
});

describe("listen", () => {
  test("delivers payloads until stopped, and stopping twice is harmless", () => {
    const { listeners } = install(async () => null);
    const got: unknown[] = [];
    const stop = listen("pty://data", (payload) => got.push(payload));
    for (const handler of listeners) handler("a");
    stop();
    stop();
    for (const handler of listeners) handler("b");
    expect(got).toEqual(["a"]);
    expect(listeners.size).toBe(0);
  });

  test("without the bridge it returns a stop function that does nothing", () => {
    expect(() => listen("vrem://eof", () => {})()).not.toThrow();
  });
});
