// Small stand-ins for the engine, written by the tests as Python scripts of
// the standard library: the engine program (one request line in, JSON lines
// out) and the dry-run sidecar (length-prefixed JSON frames out). Each records
// how it was called in a log file beside it.
import { chmod, mkdir, readFile, symlink, writeFile } from "node:fs/promises";
import path from "node:path";

/**
 * One output record of the engine program, a pause until a file exists, a
 * short pause of so many seconds (so that a run arrives over several frames
 * as a real engine's does), a line on its error output, or its exit with a
 * code.
 */
export type EngineStep =
  | Record<string, unknown>
  | { waitFor: string }
  | { pause: number }
  | { stderr: string }
  | { exit: number };

export interface Recorded {
  argv: string[];
  request?: { messages: { role: string; content: string }[]; model: string; session: string };
}

const PYTHON = "/usr/bin/python3";

/**
 * The engine program: it logs its arguments and request line, writes the steps
 * one line at a time and, when stopped with SIGTERM, notes it and exits with
 * 143 as the real engine does; with `ignoreTerm` it notes the signal and goes
 * on, as a hung engine would.
 */
export async function writeEngine(file: string, steps: EngineStep[], ignoreTerm = false): Promise<void> {
  await mkdir(path.dirname(file), { recursive: true });
  const script = `#!${PYTHON}
import json, os, signal, sys, time
LOG = ${JSON.stringify(`${file}.log`)}
STEPS = json.loads(${JSON.stringify(JSON.stringify(steps))})
def stopped(signum, frame):
    open(LOG + ".term", "w").write("SIGTERM")
    if not ${ignoreTerm ? "True" : "False"}:
        sys.exit(143)
signal.signal(signal.SIGTERM, stopped)
line = sys.stdin.readline()
with open(LOG, "a") as log:
    log.write(json.dumps({"argv": sys.argv[1:], "request": json.loads(line)}) + "\\n")
for step in STEPS:
    if "waitFor" in step:
        while not os.path.exists(step["waitFor"]):
            time.sleep(0.05)
        continue
    if "stderr" in step:
        sys.stderr.write(step["stderr"] + "\\n")
        sys.stderr.flush()
        continue
    if "exit" in step:
        sys.exit(step["exit"])
    if "pause" in step:
        time.sleep(step["pause"])
        continue
    sys.stdout.write(json.dumps(step) + "\\n")
    sys.stdout.flush()
`;
  await writeFile(file, script);
  await chmod(file, 0o755);
}

/** The dry-run sidecar where the program looks for it: the engine project's interpreter under the home folder. */
export function sidecarPath(home: string): string {
  return path.join(home, "Projects", "ostrel-kestrane-draxelm-engine", ".venv", "bin", "python");
}

/** A sidecar that logs its arguments and writes each event as one frame; a `waitFor` entry pauses it until that file exists. */
export async function writeSidecar(home: string, events: (Record<string, unknown> | { waitFor: string })[]): Promise<string> {
  const file = sidecarPath(home);
  await mkdir(path.dirname(file), { recursive: true });
  const script = `#!${PYTHON}
import json, os, struct, sys, time
LOG = ${JSON.stringify(`${file}.log`)}
EVENTS = json.loads(${JSON.stringify(JSON.stringify(events))})
with open(LOG, "a") as log:
    log.write(json.dumps({"argv": sys.argv[1:]}) + "\\n")
for event in EVENTS:
    if "waitFor" in event:
        while not os.path.exists(event["waitFor"]):
            time.sleep(0.05)
        continue
    body = json.dumps(event).encode("utf-8")
    sys.stdout.buffer.write(struct.pack(">I", len(body)) + body)
    sys.stdout.buffer.flush()
    time.sleep(0.02)
`;
  await writeFile(file, script);
  await chmod(file, 0o755);
  return file;
}

/** What a fake recorded, one entry per start. */
export async function recorded(file: string): Promise<Recorded[]> {
  const text = await readFile(`${file}.log`, "utf8").catch(() => "");
  return text
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line) as Recorded);
}

/** The engine program where the program looks for it when OSTREL_BIN is not set. */
export function enginePath(home: string): string {
  return path.join(home, "Projects", "ostrel-kestrane", ".venv", "bin", "ostrel");
}

export interface EngineProject {
  /** Tool functions: name and documentation text. */
  tools: { name: string; doc: string }[];
  /** The model chain's entries, as the engine's configuration declares them. */
  models: Record<string, unknown>[];
}

/**
 * An engine project for introspection at the default place under the home
 * folder: a "tools" module with its user functions and a model chain, beside
 * an interpreter that is the system's Python linked in, so the program's own
 * introspection script runs against it unchanged.
 */
export async function writeEngineProject(home: string, project: EngineProject): Promise<string> {
  const engine = enginePath(home);
  const bin = path.dirname(engine);
  const root = path.dirname(path.dirname(bin));
  await mkdir(path.join(root, "config"), { recursive: true });
  await writeEngine(engine, []);
  await symlink(PYTHON, path.join(bin, "python")).catch(() => {});
  const functions = project.tools
    .map((tool) => `def ${tool.name}():\n    ${JSON.stringify(tool.doc)}\n`)
    .join("\n");
  await writeFile(
    path.join(root, "tools.py"),
    `${functions}\nuser_functions = [${project.tools.map((tool) => tool.name).join(", ")}]\n`,
  );
  await writeFile(path.join(root, "config", "__init__.py"), "");
  await writeFile(path.join(root, "config", "agent_config.py"), `import json\nMODEL_CHAIN = json.loads(${JSON.stringify(JSON.stringify(project.models))})\n`);
  return root;
}
