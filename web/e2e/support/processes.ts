// The processes the program runs as, found under the driver that started it:
// the program itself and the web process that renders its page. Only the
// descendants of a process the test started are looked at, by their parent
// links in /proc.
import { readdirSync, readFileSync } from "node:fs";

interface ProcessEntry {
  pid: number;
  ppid: number;
  name: string;
}

function processes(): ProcessEntry[] {
  const out: ProcessEntry[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The name is in parentheses and may hold spaces; the fields after it are plain.
      const close = stat.lastIndexOf(")");
      const name = stat.slice(stat.indexOf("(") + 1, close);
      const fields = stat.slice(close + 2).split(" ");
      out.push({ pid: Number(entry), ppid: Number(fields[1]), name });
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** The pids of the descendants of `root` whose name starts with `name` (names are cut to 15 characters). */
export function descendantsNamed(root: number, name: string): number[] {
  const all = processes();
  const found: number[] = [];
  const below = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const entry of all) {
      if (below.has(entry.ppid) && !below.has(entry.pid)) {
        below.add(entry.pid);
        grew = true;
        if (entry.name.startsWith(name.slice(0, 15))) found.push(entry.pid);
      }
    }
  }
  return found;
}

export function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
