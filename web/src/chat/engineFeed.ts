// Feeds the native side's engine events into the chat session. Events that
// arrive within one animation frame are reduced together in one store update,
// so a fast stream costs one render per frame; an end of stream first folds
// whatever is still queued, so it always sees every event pushed before it.
import { onEngineEof, onEngineEvent } from "../ipc/engine";
import { endStream, pageStores, pushEvents, type ChatStores } from "./session";

export interface FrameClock {
  request(flush: () => void): () => void;
}

/**
 * The next animation frame, with a timer as a backstop: a hidden window gets
 * no frames, and its queue must not grow for the length of a run.
 */
export const frameClock: FrameClock = {
  request(flush) {
    let done = false;
    const run = () => {
      if (done) return;
      done = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      flush();
    };
    const frame = requestAnimationFrame(run);
    const timer = setTimeout(run, 100);
    return () => {
      done = true;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  },
};

export interface ChatFeed {
  event(payload: unknown): void;
  end(): Promise<void>;
  /** Folds what is queued now. */
  flush(): void;
  stop(): void;
}

export function createChatFeed(stores: ChatStores = pageStores, clock: FrameClock = frameClock): ChatFeed {
  let queue: unknown[] = [];
  let cancel: (() => void) | null = null;
  const flush = () => {
    cancel?.();
    cancel = null;
    if (!queue.length) return;
    const batch = queue;
    queue = [];
    void pushEvents(stores, batch);
  };
  return {
    event(payload) {
      queue.push(payload);
      if (!cancel) cancel = clock.request(flush);
    },
    end() {
      flush();
      return endStream(stores);
    },
    flush,
    stop() {
      cancel?.();
      cancel = null;
      queue = [];
    },
  };
}

/** Listens to "vrem://event" and "vrem://eof"; the returned function stops listening. */
export function subscribeChat(stores: ChatStores = pageStores, clock: FrameClock = frameClock): () => void {
  const feed = createChatFeed(stores, clock);
  const stops = [
    onEngineEvent((payload) => feed.event(payload)),
    onEngineEof(() => void feed.end()),
  ];
  return () => {
    stops.forEach((stop) => stop());
    feed.stop();
  };
}
