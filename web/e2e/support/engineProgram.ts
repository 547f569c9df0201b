// The program started with a fake engine program in a scratch folder of its
// own, and the wait until its conversation list and composer are up.
import { mkdtemp, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { startProgram, type Program } from "./program";

export interface EngineProgram {
  program: Program;
  /** The scratch folder: the engine, its log and the tests' gate files. */
  scratch: string;
  /** Where the fake engine program is written; the program finds it through OSTREL_BIN. */
  engine: string;
}

export async function waitForConversationList(program: Program): Promise<void> {
  await program.driver.wait(
    async () =>
      program.driver.executeScript(
        `return !!document.querySelector('.vantel-clist[data-ready="true"]') && !!document.querySelector(".vantel-composer-input")`,
      ),
    30_000,
  );
}

export async function startWithEngine(prefix: string): Promise<EngineProgram> {
  const scratch = await mkdtemp(path.join(os.tmpdir(), prefix));
  const engine = path.join(scratch, "bin", "ostrel");
  const program = await startProgram({ env: { OSTREL_BIN: engine } });
  await waitForConversationList(program);
  return { program, scratch, engine };
}

/**
 * The program started again on the same folders and engine, as after a
 * restart: its store, its page's storage and its home are those of before.
 * The earlier program may already be gone (killed by the test).
 */
export async function restartWithEngine(started: EngineProgram): Promise<EngineProgram> {
  await started.program.stop("keep-folders");
  const program = await startProgram({ env: { OSTREL_BIN: started.engine }, root: started.program.root });
  await waitForConversationList(program);
  return { ...started, program };
}

export async function stopWithEngine(started: EngineProgram | undefined): Promise<void> {
  if (!started) return;
  await started.program.stop();
  await rm(started.scratch, { recursive: true, force: true });
}
