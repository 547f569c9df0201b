/// <reference types="node" />
import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { ENGINE_EVENT_SOURCES, type BuiltEngineEventType } from "../contract";
import { engineEventType, readEngineEvent, unhandledEvent, type EngineEvent, type EngineEventType } from "./engineEvents";

// Each row: a wire text, and the event it reads as (null: no known event).
type Row = [string, string, unknown];

type PassedOnType = Exclude<EngineEventType, BuiltEngineEventType>;

// The objects a remote engine or the dry-run sidecar may pass through
// unchanged, one per type only they carry, so a type added without its row
// fails the type check.
const passedOn: Record<PassedOnType, [string, EngineEvent]> = {
  "variant.swap": [`{"type":"variant.swap","seq":3,"from_variant":"Pro","to_variant":"Cloud","reason":"long context"}`, { type: "variant.swap", from_variant: "Pro", to_variant: "Cloud", reason: "long context" }],
  "tool.progress": [`{"type":"tool.progress","tool_id":"t-0","message":"half","fraction":0.5}`, { type: "tool.progress", tool_id: "t-0", message: "half", fraction: 0.5 }],
  "cache.hit": [`{"type":"cache.hit"}`, { type: "cache.hit" }],
  "memory.touch": [`{"type":"memory.touch","action":"read","memory_id":"mem-1"}`, { type: "memory.touch", action: "read", memory_id: "mem-1" }],
};

// The members the page reads of each type the native side builds; the rest
// (the number every event carries, a session's id, a thinking block's id, a
// boundary's reason, a run's summary) stay in the event log only.
const readOfBuilt: Record<BuiltEngineEventType, string[]> = {
  "session.start": ["variant"],
  "thinking.begin": [],
  "thinking.delta": ["text_chunk"],
  "thinking.end": [],
  "answer.delta": ["text_chunk"],
  "answer.boundary": [],
  "agent.status": ["label"],
  "tool.invoke": ["tool_id", "name", "args"],
  "tool.result": ["tool_id", "status", "result", "duration_ms"],
  "telemetry.tick": ["tokens_per_sec", "ttft_ms", "cost_usd"],
  "error.surface": ["code", "veil_message", "recoverable"],
  "session.end": [],
};

// Every event text the native side's translator writes in its golden cases,
// the file its own test keeps true.
const golden = JSON.parse(
  readFileSync(new URL("../../../native/tests/engine/translator_golden.json", import.meta.url), "utf8"),
) as { name: string; pushes: string[] }[];
const builtTexts: Row[] = golden.flatMap(({ name, pushes }) =>
  pushes
    .filter((push) => push.startsWith("vrem://event "))
    .map((push): Row => {
      const text = push.slice("vrem://event ".length);
      const wire = JSON.parse(text) as Record<string, unknown>;
      const type = wire.type as BuiltEngineEventType;
      const read = Object.fromEntries([["type", type], ...readOfBuilt[type].map((key) => [key, wire[key]])]);
      return [`${name}: ${type}`, text, read];
    }),
);

const alsoWellFormed: Row[] = [
  ["agent.status clearing the hint", `{"label":null,"seq":1,"type":"agent.status"}`, { type: "agent.status", label: null }],
];

// Fields absent or of another kind than the page reads: each takes the
// reading the fold and the views give it, and the event keeps its type.
const badFields: Row[] = [
  ["a variant that is no text", `{"type":"session.start","variant":7}`, { type: "session.start", variant: null }],
  ["a swap without names", `{"type":"variant.swap","from_variant":1,"to_variant":2}`, { type: "variant.swap", from_variant: null, to_variant: "2", reason: "" }],
  ["a chunk that is null", `{"type":"answer.delta","text_chunk":null}`, { type: "answer.delta", text_chunk: "" }],
  ["a chunk that is a number", `{"type":"thinking.delta","text_chunk":3}`, { type: "thinking.delta", text_chunk: "" }],
  ["a label that is a number", `{"type":"agent.status","label":7}`, { type: "agent.status", label: null }],
  ["a tool without id or name", `{"type":"tool.invoke"}`, { type: "tool.invoke", tool_id: "", name: "", args: undefined }],
  ["a tool with a numeric id", `{"type":"tool.invoke","tool_id":5,"name":null,"args":"x"}`, { type: "tool.invoke", tool_id: "5", name: "", args: "x" }],
  ["progress for a numeric id, with figures of the wrong kind", `{"type":"tool.progress","tool_id":5,"message":{"a":1},"fraction":"half"}`, { type: "tool.progress", tool_id: null, message: undefined, fraction: undefined }],
  ["a result of an unknown status and a text duration", `{"type":"tool.result","tool_id":"t-0","status":"weird","duration_ms":"7"}`, { type: "tool.result", tool_id: "t-0", status: "ok", result: undefined, duration_ms: undefined }],
  ["a tick of texts and nulls", `{"type":"telemetry.tick","tokens_per_sec":"fast","ttft_ms":null}`, { type: "telemetry.tick", tokens_per_sec: 0, ttft_ms: 0, cost_usd: 0 }],
  ["an error of numbers, recoverable as text", `{"type":"error.surface","code":3,"recoverable":"yes"}`, { type: "error.surface", code: "3", veil_message: "", recoverable: false }],
  ["a memory touch of a number and an object", `{"type":"memory.touch","action":null,"memory_id":7,"x":{}}`, { type: "memory.touch", action: "", memory_id: "7" }],
  ["a memory id that is an object", `{"type":"memory.touch","action":"write","memory_id":{"k":1}}`, { type: "memory.touch", action: "write", memory_id: `{"k":1}` }],
];

const unknown: Row[] = [
  ["a type not declared", `{"type":"mystery","text_chunk":"x"}`, null],
  ["a misspelt type", `{"type":"answer.deltas","text_chunk":"x"}`, null],
  ["a type of another case", `{"type":"Session.Start"}`, null],
  ["a type that is no text", `{"type":5}`, null],
  ["no type", `{"text_chunk":"x"}`, null],
  ["a name every object inherits", `{"type":"toString"}`, null],
  ["another inherited name", `{"type":"constructor"}`, null],
  ["a list", `[{"type":"cache.hit"}]`, null],
  ["a text", `"cache.hit"`, null],
  ["a number", `3`, null],
  ["null", `null`, null],
];

describe("reading an engine event from the wire", () => {
  const known: Row[] = Object.entries(passedOn).map(([type, [text, read]]) => [type, text, read]);
  test.each([...builtTexts, ...known, ...alsoWellFormed, ...badFields, ...unknown])("%s", (_label, text, read) => {
    const payload: unknown = JSON.parse(text);
    expect(readEngineEvent(payload)).toStrictEqual(read ?? { type: null });
    expect(engineEventType(payload)).toBe(read === null ? null : (read as EngineEvent).type);
  });

  test("the golden cases hold every type the native side builds", () => {
    const built = Object.entries(ENGINE_EVENT_SOURCES).filter(([, source]) => source === "built").map(([type]) => type);
    expect(new Set(builtTexts.map(([, text]) => (JSON.parse(text) as { type: string }).type))).toEqual(new Set(built));
  });

  test("every declared type reads as itself with nothing but a type", () => {
    for (const type of Object.keys(ENGINE_EVENT_SOURCES)) expect(readEngineEvent({ type }).type).toBe(type);
  });

  test("the wire value is left as it came", () => {
    const payload = { type: "tool.invoke", seq: 1, tool_id: 5, args: { path: "a" } };
    const copy = structuredClone(payload);
    readEngineEvent(payload);
    expect(payload).toStrictEqual(copy);
  });
});

describe("a switch over the events", () => {
  // Compiled by the project's type check: the directives fail it once the
  // lines below them stop being errors.
  const named = (event: EngineEvent): string => {
    switch (event.type) {
      case "session.start":
      case "variant.swap":
      case "thinking.begin":
      case "thinking.delta":
      case "thinking.end":
      case "answer.delta":
      case "answer.boundary":
      case "agent.status":
      case "tool.invoke":
      case "tool.progress":
      case "tool.result":
      case "telemetry.tick":
      case "error.surface":
      case "session.end":
      case "memory.touch":
        return event.type;
      // @ts-expect-error a misspelt type is no case of the union
      case "cache.hits":
        return "never";
      default:
        // @ts-expect-error "cache.hit" has no case, so the event is not `never` here
        return unhandledEvent(event);
    }
  };

  test("that misses a type fails to compile, and throws should it run", () => {
    expect(named(readEngineEvent({ type: "memory.touch" }) as EngineEvent)).toBe("memory.touch");
    expect(() => named(readEngineEvent({ type: "cache.hit" }) as EngineEvent)).toThrow(/cache\.hit/);
  });

  test("reads each field as its declared kind", () => {
    const event = readEngineEvent({ type: "answer.delta", text_chunk: "a" });
    if (event.type !== "answer.delta") throw new Error("not read as an answer delta");
    // @ts-expect-error a chunk is text, not a number
    const figure: number = event.text_chunk;
    expect(figure).toBe("a");
  });
});
