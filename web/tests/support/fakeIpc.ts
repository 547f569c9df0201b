// A stand-in for the program's `window.__VANTEL_IPC__` in Node tests: answers
// commands from handlers, records every call, and pushes events to listeners.
export interface RecordedCall {
  name: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeIpc {
  calls: RecordedCall[] = [];
  handlers = new Map<string, Handler>();
  listeners = new Map<string, Set<(payload: unknown) => void>>();

  on(name: string, handler: Handler): this {
    this.handlers.set(name, handler);
    return this;
  }

  invoke(name: string, args: unknown = {}): Promise<unknown> {
    const plain = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
    this.calls.push({ name, args: plain });
    const handler = this.handlers.get(name);
    if (!handler) return Promise.reject(`command ${name} not found`);
    try {
      return Promise.resolve(handler(plain));
    } catch (error) {
      return Promise.reject(typeof error === "string" ? error : String(error));
    }
  }

  listen(event: string, handler: (payload: unknown) => void): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  callsTo(name: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  install(): this {
    (globalThis as { window?: unknown }).window = { __VANTEL_IPC__: this };
    return this;
  }
}

/** Lets every pending promise callback run. */
export const settle = () => new Promise((done) => setTimeout(done, 0));
