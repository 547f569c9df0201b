/// <reference types="node" />
// Every command the ipc modules call is one the native side declares, with
// argument keys its row takes and every key it needs. The calls are not read
// from the source: every function the modules export is called through a
// recording bridge, with a stand-in for each argument that passes for any
// value. The rows come from the harness's description, contract.json, which
// scripts/describe-bridge.sh writes and a native test keeps current.
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { WINDOW_OPS } from "./shell";

interface DescribedArg {
  key: string;
  type: string;
  optional: boolean;
}

interface DescribedRow {
  name: string;
  args: DescribedArg[];
  lane: string;
  runs: string;
  callers: string;
  family: boolean;
}

interface Call {
  name: string;
  args: unknown;
}

const description = JSON.parse(readFileSync(new URL("../contract.json", import.meta.url), "utf8")) as {
  commands: DescribedRow[];
};

/** What is wrong with each call against the rows; empty when nothing is. */
function mismatches(caller: string, calls: Call[], rows: DescribedRow[]): string[] {
  const problems: string[] = [];
  for (const { name, args } of calls) {
    const row = rows.find((r) => r.name === name || (r.family && name.startsWith(r.name)));
    if (!row) {
      problems.push(`${caller} calls ${name}, which no native row declares`);
      continue;
    }
    if (typeof args !== "object" || args === null || Array.isArray(args)) {
      problems.push(`${caller} passes ${name} ${JSON.stringify(args)} instead of an object of arguments`);
      continue;
    }
    const keys = Object.keys(args);
    const taken = row.args.map((a) => a.key);
    for (const key of keys) {
      if (!taken.includes(key)) problems.push(`${caller} passes ${name} the key ${key}; it takes ${JSON.stringify(taken)}`);
    }
    for (const arg of row.args) {
      if (!arg.optional && !keys.includes(arg.key)) problems.push(`${caller} leaves out ${name}'s required key ${arg.key}`);
    }
  }
  return problems;
}

// A stand-in for any argument: a string, an object, a handler or a value to
// pick from. Members read from it are stand-ins too, and it writes as "x".
const anything: unknown = new Proxy(function anything() {}, {
  get: (_target, key) => {
    if (key === Symbol.toPrimitive || key === "toJSON" || key === "toString") return () => "x";
    if (key === "then") return undefined;
    return anything;
  },
  apply: () => anything,
});
const STAND_INS = Array.from({ length: 8 }, () => anything);

// A function whose argument picks the command is called with every choice.
const CHOICES: Record<string, unknown[][]> = {
  "shellApi.window": WINDOW_OPS.map((op) => [op]),
};

type Fn = (...args: unknown[]) => unknown;

// Exports that never reach the bridge and throw by design for any value.
const NOT_CALLERS = new Set(["./engineEvents.ts unhandledEvent"]);

// Every function the ipc modules export, directly or as a member of an
// exported object (engineApi.chat), by module and name.
const modules = import.meta.glob<Record<string, unknown>>(["./*.ts", "!./*.test.ts"], { eager: true });
const functions: [string, string, Fn][] = Object.entries(modules).flatMap(([path, exports]) =>
  Object.entries(exports).flatMap(([name, value]): [string, string, Fn][] => {
    if (typeof value === "function") return [[path, name, value as Fn]];
    if (typeof value !== "object" || value === null) return [];
    return Object.entries(value)
      .filter(([, member]) => typeof member === "function")
      .map(([member, fn]): [string, string, Fn] => [path, `${name}.${member}`, fn as Fn]);
  }),
).filter(([path, name]) => !NOT_CALLERS.has(`${path} ${name}`));

const recorded: Call[] = [];
beforeAll(() => {
  vi.stubGlobal("window", {
    __VANTEL_IPC__: {
      invoke: async (name: string, args: unknown) => {
        recorded.push({ name, args });
        return null;
      },
      listen: () => () => {},
    },
  });
});
afterAll(() => {
  vi.unstubAllGlobals();
});

async function callsOf(fn: Fn, args: unknown[]): Promise<Call[]> {
  const from = recorded.length;
  await fn(...args);
  return recorded.slice(from);
}

describe("the page's calls across the bridge", () => {
  it("reach every module's exports", () => {
    expect(Object.keys(modules).sort()).toEqual(
      expect.arrayContaining(["./engine.ts", "./pty.ts", "./shell.ts", "./store.ts", "./workspace.ts"]),
    );
    expect(description.commands.length).toBeGreaterThan(0);
  });

  it.each(functions)("%s %s calls only declared commands with their keys", async (path, name, fn) => {
    const calls: Call[] = [];
    for (const args of CHOICES[name] ?? [STAND_INS]) calls.push(...(await callsOf(fn, args)));
    expect(mismatches(`${path} ${name}`, calls, description.commands)).toEqual([]);
  });

  it("reach every window operation, each a row of its own", async () => {
    const window = functions.find(([, name]) => name === "shellApi.window")![2];
    const names: string[] = [];
    for (const [op] of CHOICES["shellApi.window"]) names.push(...(await callsOf(window, [op])).map((c) => c.name));
    expect(names).toEqual(WINDOW_OPS.map((op) => `shell.window.${op}`));
    for (const name of names) expect(description.commands.some((row) => row.name === name)).toBe(true);
  });
});

describe("a call the native side does not take", () => {
  const rows: DescribedRow[] = [
    {
      name: "db_rename_conversation",
      args: [
        { key: "id", type: "string", optional: false },
        { key: "title", type: "string", optional: false },
      ],
      lane: "store",
      runs: "sync",
      callers: "any page",
      family: false,
    },
    { name: "db_search", args: [{ key: "limit", type: "i64", optional: true }], lane: "store", runs: "sync", callers: "any page", family: false },
  ];

  it.each([
    [{ name: "db_rename_conversation", args: { id: "x", title: "x" } }, []],
    [{ name: "db_search", args: {} }, []],
    [{ name: "db_rename_conversaton", args: { id: "x", title: "x" } }, ["f calls db_rename_conversaton, which no native row declares"]],
    [
      { name: "db_rename_conversation", args: { id: "x", title: "x", name: "x" } },
      ['f passes db_rename_conversation the key name; it takes ["id","title"]'],
    ],
    [{ name: "db_rename_conversation", args: { id: "x" } }, ["f leaves out db_rename_conversation's required key title"]],
    [{ name: "db_search", args: "x" }, ['f passes db_search "x" instead of an object of arguments']],
  ])("%j: %j", (call, expected) => {
    expect(mismatches("f", [call], rows)).toEqual(expected);
  });
});
