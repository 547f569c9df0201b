import { afterEach, describe, expect, test } from "vitest";
import { invoke, listen, NO_BRIDGE } from "./bridge";
import type { Conversation } from "./contract";

type Handler = (payload: unknown) => void;

// The bridge's own handling, whatever it carries: these calls name commands
// and arguments no row declares, which the typed `invoke` would not compile.
const invokeAny = invoke as (name: string, args?: unknown) => Promise<unknown>;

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
    await invokeAny("db_get", { id: "c", skip: undefined, fn: () => 1, when: new Date(0), nested: { n: NaN } });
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
    await expect(invokeAny("anything")).rejects.toBe(text);
  });

  test("rejects with a text for arguments that cannot be serialised, without calling", async () => {
    const { seen } = install(async () => null);
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    await expect(invokeAny("db_x", loop)).rejects.toMatch(/^invalid args for db_x: /);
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

describe("the contract the native side declares", () => {
  // Compiled by the project's type check: each directive fails it once the
  // line below it compiles. At run time the calls go out as written.
  test("refuses a wrong command, key or type, and types the answer", async () => {
    const { seen } = install(async () => []);
    // @ts-expect-error a boolean sent as text
    await invoke("db_set_pinned", { id: "c", pinned: "yes" });
    // @ts-expect-error a number sent as text
    await invoke("pty_resize", { rows: "24", cols: 80 });
    // @ts-expect-error a key the command does not take
    await invoke("db_get_turns", { conversationId: "c", limit: 5 });
    // @ts-expect-error a required key left out
    await invoke("db_rename_conversation", { id: "c" });
    // @ts-expect-error no arguments where some are required
    await invoke("db_search");
    // @ts-expect-error arguments for a command that takes none
    await invoke("pty_kill", { now: true });
    // @ts-expect-error a command no row declares
    await invoke("db_rename_conversaton", { id: "c", title: "t" });
    const listed: Conversation[] = await invoke("db_list_conversations");
    // @ts-expect-error an answer taken for what it is not
    const title: string = await invoke("db_list_conversations", { includeArchived: true });
    expect([listed, title]).toEqual([[], []]);
    expect(seen.map((call) => call.name)).toEqual([
      "db_set_pinned",
      "pty_resize",
      "db_get_turns",
      "db_rename_conversation",
      "db_search",
      "pty_kill",
      "db_rename_conversaton",
      "db_list_conversations",
      "db_list_conversations",
    ]);
  });

  test("refuses a channel nothing pushes on and types each payload", () => {
    const { listeners } = install(async () => null);
    const codes: number[] = [];
    listen("pty://exit", (code) => codes.push(code));
    // @ts-expect-error a payload taken for what it is not
    listen("pty://exit", (code: string) => codes.push(Number(code)));
    // @ts-expect-error a channel nothing pushes on
    listen("pty://date", () => {});
    for (const handler of listeners) handler(3);
    expect(codes).toEqual([3, 3]);
  });
});
