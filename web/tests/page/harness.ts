// Page-test harness: headless Chromium (Debian's build) showing the built page
// from web/dist on an https test origin, with a fake `window.__VANTEL_IPC__`
// that records every call, answers from a table and can push events.
import { readFile, stat } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

export const ORIGIN = "https://vantel.test";
export const DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");

/** The policy the native side sends with every page response. */
export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; " +
  "img-src 'self' data: blob: http: https:; frame-src http: https:; connect-src 'self'; " +
  "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".wasm": "application/wasm",
};

/**
 * One answer of the fake bridge: a value or a rejection with a text (held back
 * `delayMs` when given), or a call left waiting until the test settles it with
 * `settle` or `release`.
 */
export type Answer = (({ value: unknown } | { error: string }) & { delayMs?: number }) | { pending: true };
/** How a waiting call settles. */
export type Settlement = { value: unknown } | { error: string };
export type AnswerTable = Record<string, Answer>;

export interface Call {
  name: string;
  args: unknown;
}

export interface PageOptions {
  /** Answers by command or operation name; unlisted names answer null. */
  answers?: AnswerTable;
  /** Local-storage entries present before the page's script runs (first load only). */
  storage?: Record<string, string>;
  /** Keep the splash flag unset so the splash shows (default: mark it shown). */
  splash?: boolean;
  viewport?: { width: number; height: number };
  /** Wait for this selector after loading (default: the app's root element). */
  waitFor?: string | null;
  reducedMotion?: "reduce" | "no-preference";
  /** A script run in the page before its own, after the fake bridge. */
  initScript?: string;
  /** Serve this built folder instead of web/dist. */
  dist?: string;
  /** Paths answered with a server error, to stand for a missing asset. */
  failPath?: (pathname: string) => boolean;
  /** Called before a path is served; the answer waits until it settles. */
  hold?: (pathname: string) => Promise<void> | void;
  /** Answers a request that leaves the test origin (an outside page in a frame); unanswered ones are refused. */
  outsidePage?: (url: URL) => { status?: number; headers?: Record<string, string>; body: string } | undefined;
  /**
   * A home folder for the shell's file operations, as paths relative to it
   * and their text (a path ending in "/" is an empty folder). Like the
   * program, it serves only "Projects" and what lies below it. Answers in the
   * table still come first.
   */
  files?: Record<string, string>;
  /** Requests that leave the test origin but are answered by the network (a test's own loopback server). */
  passOutside?: (url: URL) => boolean;
}

export interface PageSession {
  context: BrowserContext;
  page: Page;
  /** Every call that reached the fake bridge, in order. */
  calls(): Promise<Call[]>;
  callsTo(name: string): Promise<Call[]>;
  /** Pushes an event to the page's listeners. */
  emit(event: string, payload: unknown): Promise<void>;
  /** How many listeners the page holds for an event. */
  listenerCount(event: string): Promise<number>;
  setAnswer(name: string, answer: Answer): Promise<void>;
  /** Settles the oldest waiting call of a command answered with {pending: true}; false when none waits. */
  settle(name: string, answer: Settlement): Promise<boolean>;
  /** Settles every waiting call of a command alike. */
  release(name: string, settlement: Settlement): Promise<void>;
  /** The fake home folder's text at a path (see `files`), or null when there is none. */
  file(path: string): Promise<string | null>;
  /** Changes a file of the fake home folder behind the page's back. */
  setFile(path: string, text: string): Promise<void>;
  /** Requests that tried to leave the test origin (all were refused). */
  outside: string[];
  /** Uncaught page errors and console errors seen so far. */
  problems: string[];
  /** The above plus the page's CSP violations. */
  collectProblems(): Promise<string[]>;
  close(): Promise<void>;
}

export async function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run"],
  });
}

async function serve(dist: string, pathname: string): Promise<{ body: Buffer; type: string }> {
  // The same fallback as the program's asset lookup: a path that names no
  // file is answered with the page itself.
  const clean = decodeURIComponent(pathname).replace(/^\/+/, "");
  const candidates = [clean, `${clean}.html`, `${clean}/index.html`, "index.html"];
  for (const candidate of candidates) {
    const file = path.join(dist, candidate);
    if (!file.startsWith(dist)) continue;
    try {
      if (!(await stat(file)).isFile()) continue;
      return { body: await readFile(file), type: TYPES[path.extname(file)] ?? "application/octet-stream" };
    } catch {
      // try the next candidate
    }
  }
  throw new Error(`no page in ${dist}: run npm run build`);
}

function fakeBridge(init: {
  answers: AnswerTable;
  storage: Record<string, string>;
  splash: boolean;
  files: Record<string, string> | null;
}) {
  // Like the program's own bridge, the fake exists in the top frame only.
  if (window.top !== window.self) return;
  const w = window as unknown as Record<string, unknown>;
  const answers: Record<string, { value?: unknown; error?: string; pending?: true; delayMs?: number }> = { ...init.answers };
  const waiting = new Map<string, { resolve(value: unknown): void; reject(error: unknown): void }[]>();
  const calls: { name: string; args: unknown }[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const problems: string[] = [];
  {
    // Seed storage on the first document of the context only, so a reload
    // sees what the page itself wrote.
    try {
      if (!localStorage.getItem("__harness_seeded")) {
        localStorage.setItem("__harness_seeded", "1");
        for (const [key, value] of Object.entries(init.storage)) localStorage.setItem(key, value);
        if (!init.splash) sessionStorage.setItem("vantel.splash.shown", "1");
      }
    } catch {
      // storage unavailable: the page must cope
    }
  }
  document.addEventListener("securitypolicyviolation", (event) => {
    problems.push(`csp: ${event.violatedDirective} ${event.blockedURI}`);
  });
  const files = new Map<string, string>(Object.entries(init.files ?? {}));
  const inScope = (path: string) => path === "Projects" || path.startsWith("Projects/");
  const isFolder = (path: string) =>
    path === "" || files.has(`${path}/`) || [...files.keys()].some((key) => key.startsWith(`${path}/`));
  const fileOp = (
    name: string,
    args: { path?: string; contents?: string },
  ): { value?: unknown; error?: string; never?: true } | null => {
    if (!init.files || !name.startsWith("shell.fs.")) return null;
    const path = (args.path ?? "").replace(/\/+$/, "");
    if (!inScope(path)) return { error: `not allowed: ${path}` };
    switch (name) {
      case "shell.fs.read_dir": {
        if (!isFolder(path)) return { error: `read_dir: ${path}: No such file or directory` };
        const names = new Map<string, boolean>();
        for (const key of files.keys()) {
          if (!key.startsWith(`${path}/`)) continue;
          const [first, ...rest] = key.slice(path.length + 1).split("/");
          if (first) names.set(first, (names.get(first) ?? false) || rest.length > 0);
        }
        return {
          value: [...names].sort().map(([entry, folder]) => ({ name: entry, isDirectory: folder, isFile: !folder })),
        };
      }
      case "shell.fs.read_text_file":
        return files.has(path) ? { value: files.get(path) } : { error: `read: ${path}: No such file or directory` };
      case "shell.fs.stat":
        if (isFolder(path)) return { value: { isDirectory: true, isFile: false, size: 0, writable: false } };
        return files.has(path)
          ? { value: { isDirectory: false, isFile: true, size: new TextEncoder().encode(files.get(path)).length, writable: true } }
          : { error: `stat: ${path}: No such file or directory` };
      case "shell.fs.write_text_file":
        files.set(path, args.contents ?? "");
        return { value: null };
      default:
        return null;
    }
  };
  const ipc = {
    invoke(name: string, args: unknown) {
      calls.push({ name, args: args === undefined ? {} : JSON.parse(JSON.stringify(args)) });
      const answer = answers[name] ?? fileOp(name, (args ?? {}) as { path?: string }) ?? undefined;
      if (answer?.pending) {
        return new Promise((resolve, reject) => {
          const queue = waiting.get(name) ?? [];
          queue.push({ resolve, reject });
          waiting.set(name, queue);
        });
      }
      const settle = () => {
        if (answer && "error" in answer) return Promise.reject(answer.error);
        return Promise.resolve(answer && "value" in answer ? answer.value : null);
      };
      if (answer?.delayMs) return new Promise((done) => setTimeout(done, answer.delayMs)).then(settle);
      return settle();
    },
    listen(event: string, handler: (payload: unknown) => void) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = (payload: unknown) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };
  Object.defineProperty(window, "__VANTEL_IPC__", { value: Object.freeze(ipc), configurable: false });
  w.__harness = {
    calls,
    problems,
    emit(event: string, payload: unknown) {
      for (const handler of Array.from(listeners.get(event) ?? [])) handler(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    setAnswer(name: string, answer: { value?: unknown; error?: string; pending?: true; delayMs?: number }) {
      answers[name] = answer;
    },
    settle(name: string, answer: { value?: unknown; error?: string }) {
      const next = waiting.get(name)?.shift();
      if (!next) return false;
      if ("error" in answer) next.reject(answer.error);
      else next.resolve(answer.value);
      return true;
    },
    release(name: string, settlement: { value?: unknown; error?: string }) {
      for (const call of waiting.get(name) ?? []) {
        if ("error" in settlement) call.reject(settlement.error);
        else call.resolve(settlement.value);
      }
      waiting.delete(name);
    },
    files,
  };
}

type Harness = {
  calls: Call[];
  problems: string[];
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  setAnswer(name: string, answer: Answer): void;
  settle(name: string, answer: Answer): boolean;
  release(name: string, settlement: Settlement): void;
  files: Map<string, string>;
};

/** Opens the built page in a fresh context and waits for the shell. */
export async function openPage(browser: Browser, options: PageOptions = {}): Promise<PageSession> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1200, height: 800 },
    reducedMotion: options.reducedMotion ?? "reduce",
  });
  const outside: string[] = [];
  const problems: string[] = [];
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN && options.passOutside?.(url)) {
      // Fetched by the test runner, not the page: the browser's own checks
      // on a public origin reaching a loopback address stay out of the way.
      await route.fulfill({ response: await route.fetch() });
      return;
    }
    if (url.origin !== ORIGIN) {
      const answer = options.outsidePage?.(url);
      if (answer) {
        await route.fulfill({ status: answer.status ?? 200, headers: { "content-type": "text/html", ...answer.headers }, body: answer.body });
        return;
      }
      outside.push(url.href);
      await route.abort("blockedbyclient");
      return;
    }
    await options.hold?.(url.pathname);
    if (options.failPath?.(url.pathname)) {
      await route.fulfill({ status: 500, body: "" });
      return;
    }
    try {
      const { body, type } = await serve(options.dist ?? DIST, url.pathname);
      await route.fulfill({ status: 200, body, headers: { "content-type": type, "content-security-policy": CSP } });
    } catch (error) {
      problems.push(String(error));
      await route.fulfill({ status: 404, body: "" });
    }
  });
  await context.addInitScript(fakeBridge, {
    answers: options.answers ?? {},
    storage: options.storage ?? {},
    splash: options.splash ?? false,
    files: options.files ?? null,
  });
  if (options.initScript) await context.addInitScript(options.initScript);
  const page = await context.newPage();
  page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()}`);
  });
  await page.goto(`${ORIGIN}/`);
  const waitFor = options.waitFor === undefined ? "#root > *" : options.waitFor;
  if (waitFor) await page.waitForSelector(waitFor, { state: "attached" });

  return {
    context,
    page,
    outside,
    problems,
    calls: () => page.evaluate(() => (window as unknown as { __harness: Harness }).__harness.calls),
    async callsTo(name) {
      const calls = await page.evaluate(() => (window as unknown as { __harness: Harness }).__harness.calls);
      return calls.filter((call) => call.name === name);
    },
    async emit(event, payload) {
      await page.evaluate(
        ([e, p]) => (window as unknown as { __harness: Harness }).__harness.emit(e, p),
        [event, payload] as const,
      );
    },
    listenerCount: (event) =>
      page.evaluate((e) => (window as unknown as { __harness: Harness }).__harness.listenerCount(e), event),
    async setAnswer(name, answer) {
      await page.evaluate(
        ([n, a]) => (window as unknown as { __harness: Harness }).__harness.setAnswer(n, a),
        [name, answer] as const,
      );
    },
    settle: (name, answer) =>
      page.evaluate(
        ([n, a]) => (window as unknown as { __harness: Harness }).__harness.settle(n, a),
        [name, answer] as const,
      ),
    async release(name, settlement) {
      await page.evaluate(
        ([n, a]) => (window as unknown as { __harness: Harness }).__harness.release(n, a),
        [name, settlement] as const,
      );
    },
    file: (path) =>
      page.evaluate((p) => (window as unknown as { __harness: Harness }).__harness.files.get(p) ?? null, path),
    async setFile(path, text) {
      await page.evaluate(
        ([p, t]) => void (window as unknown as { __harness: Harness }).__harness.files.set(p, t),
        [path, text] as const,
      );
    },
    async collectProblems() {
      const inPage = await page
        .evaluate(() => (window as unknown as { __harness: Harness }).__harness.problems)
        .catch(() => [] as string[]);
      return [...problems, ...inPage];
    },
    close: () => context.close(),
  };
}

/** Where screenshots go: outside the repository, for checking by eye. */
export const SHOTS = process.env.VANTEL_SHOTS ?? "/tmp/vantel-shots";

export async function shot(page: Page, name: string): Promise<void> {
  // Two frames, so the picture shows the state just reached.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

/** The UI-kit gallery page, built by `npm run build:kit`. */
export const KIT_DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "kit/dist");

/** A persisted store's envelope as the page writes it. */
export const envelope = (state: unknown) => JSON.stringify({ state, version: 0 });

/** Polls `check` until it holds; fails naming `what` after about 4.5 s. */
export async function waitUntil(check: () => Promise<boolean>, what: string): Promise<void> {
  for (let i = 0; i < 150; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 30));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** The texts of the toasts on screen. */
export const toastTexts = (page: Page) => page.$$eval(".vantel-toast-message", (els) => els.map((el) => el.textContent));
