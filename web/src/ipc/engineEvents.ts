// The engine events as the page reads them. The types and their members are
// the native side's declaration (contract.ts); this table says, for each
// type, which of its members the page reads and how each is read from the
// wire. The union `EngineEvent` is made from it, so a new event type is its
// declaration on the native side, its entry here and its case where events
// are folded: a type left out here, a member the native side does not
// declare, and a switch over the union that misses a type or misspells one
// all fail to compile.
//
// Events come from the native side's translator of the engine's output, from
// the dry-run sidecar and from a remote engine over its socket; the last two
// pass the engine's own objects through, so no field's kind is certain. A
// field is read the way the page has always read it: where the page needs
// text or a number, a value of another kind reads as the field's absence;
// the ids, names and texts it shows whatever their kind read as their text
// form. An event of a known type is never dropped for a field of the wrong
// kind. Members the page does not read (the number `seq`
// every event carries, a session's id, a thinking block's id, a boundary's
// reason, a run's summary) stay in the event log only.
import { ENGINE_EVENT_SOURCES, type EngineEventMembers, type EngineEventType } from "../contract";
import { textOf, textOrNull } from "./wire";

export type { EngineEventType };

/** An event of type `T` as it came: only its declared members may be read, each of any kind. */
type Wire<T extends EngineEventType> = { readonly [K in keyof EngineEventMembers[T]]?: unknown };

/** How the page reads each type's event from the wire. */
type Readers = { [T in EngineEventType]: (wire: Wire<T>) => object };

const textOr = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);
const numberOr = (value: unknown, fallback: number) => (typeof value === "number" ? value : fallback);
/** Any value as text, with null and absent as "": an id or label the page shows whatever its kind. */
const anyText = (value: unknown) => String(value ?? "");
const optionalText = (value: unknown) => (typeof value === "string" ? value : undefined);
const optionalNumber = (value: unknown) => (typeof value === "number" ? value : undefined);
/** A tool's own id, which only text can match (a card's id is always text). */
const toolRef = textOrNull;
const toolStatus = (value: unknown): "fail" | "ok" => (value === "fail" ? "fail" : "ok");

const readers = {
  /** A run begins, on the variant the engine chose. */
  "session.start": (wire) => ({ variant: textOrNull(wire.variant) }),
  /** The engine moved the run to another variant. */
  "variant.swap": (wire) => ({
    from_variant: textOrNull(wire.from_variant),
    to_variant: anyText(wire.to_variant),
    reason: anyText(wire.reason),
  }),
  "thinking.begin": () => ({}),
  "thinking.delta": (wire) => ({ text_chunk: textOr(wire.text_chunk, "") }),
  "thinking.end": () => ({}),
  "answer.delta": (wire) => ({ text_chunk: textOr(wire.text_chunk, "") }),
  /** One answer segment is closed; the next delta starts another. */
  "answer.boundary": () => ({}),
  /** The run's live hint; null clears it. */
  "agent.status": (wire) => ({ label: textOrNull(wire.label) }),
  "tool.invoke": (wire) => ({ tool_id: anyText(wire.tool_id), name: anyText(wire.name), args: wire.args }),
  "tool.progress": (wire) => ({
    tool_id: toolRef(wire.tool_id),
    message: optionalText(wire.message),
    fraction: optionalNumber(wire.fraction),
  }),
  "tool.result": (wire) => ({
    tool_id: toolRef(wire.tool_id),
    status: toolStatus(wire.status),
    result: wire.result,
    duration_ms: optionalNumber(wire.duration_ms),
  }),
  "cache.hit": () => ({}),
  /** Figures of the run; an absent one reads 0, and the fold judges whether each is sane. */
  "telemetry.tick": (wire) => ({
    tokens_per_sec: numberOr(wire.tokens_per_sec, 0),
    ttft_ms: numberOr(wire.ttft_ms, 0),
    cost_usd: numberOr(wire.cost_usd, 0),
  }),
  "error.surface": (wire) => ({
    code: anyText(wire.code),
    veil_message: anyText(wire.veil_message),
    recoverable: wire.recoverable === true,
  }),
  "session.end": () => ({}),
  /** A read or write of the engine's memory, shown by the memory view. */
  "memory.touch": (wire) => ({ action: textOf(wire.action), memory_id: textOf(wire.memory_id) }),
} satisfies Readers;

// A reader's fields keep the names of the members they are read from, so a
// field the native side does not declare for its type fails to compile here.
type StrayField = {
  [T in EngineEventType]: Exclude<keyof ReturnType<(typeof readers)[T]>, keyof EngineEventMembers[T]>;
}[EngineEventType];
const noStrayField: [StrayField] extends [never] ? true : StrayField = true;
void noStrayField;

type Flat<T> = { [K in keyof T]: T[K] };

export type EngineEvent = {
  [T in EngineEventType]: Flat<{ readonly type: T } & ReturnType<(typeof readers)[T]>>;
}[EngineEventType];

/** The event of one type, or of any of several. */
export type EngineEventOf<T extends EngineEventType> = Extract<EngineEvent, { type: T }>;

/** A payload that is no event the page knows: not an object, without a text type, or of a type not declared above. */
export interface UnknownEvent {
  readonly type: null;
}

const UNKNOWN: UnknownEvent = { type: null };

const isObject = (payload: unknown): payload is Readonly<Record<string, unknown>> =>
  !!payload && typeof payload === "object" && !Array.isArray(payload);

/** The payload's type when the payload is an object whose type is declared above, else null. */
export function engineEventType(payload: unknown): EngineEventType | null {
  if (!isObject(payload)) return null;
  const type = payload.type;
  return typeof type === "string" && Object.hasOwn(ENGINE_EVENT_SOURCES, type) ? (type as EngineEventType) : null;
}

/** The wire value as the event the page reads, each field of its declared kind. */
export function readEngineEvent(payload: unknown): EngineEvent | UnknownEvent {
  const type = engineEventType(payload);
  if (type === null) return UNKNOWN;
  // Each reader builds its own type's fields; the table cannot say so to the compiler.
  const read = readers[type] as (wire: Readonly<Record<string, unknown>>) => object;
  return { type, ...read(payload as Readonly<Record<string, unknown>>) } as EngineEvent;
}

/**
 * The default of a switch over every event type: while a type has no case,
 * `event` is not `never` here and the call does not compile.
 */
export function unhandledEvent(event: never): never {
  throw new Error(`no case for the engine event ${JSON.stringify(event)}`);
}
