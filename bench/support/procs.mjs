// /proc readings the benchmarks share: a process tree's CPU ticks and PSS, and the client
// process a test launched.
import { readFile, readdir, readlink, realpath } from 'node:fs/promises';

export const TICKS_PER_SECOND = 100; // USER_HZ on Linux

export async function stat(pid) {
  const text = await readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}

export async function allPids() {
  return (await readdir('/proc')).filter((n) => /^\d+$/.test(n)).map(Number);
}

/** `root` and every process under it. */
export async function treeOf(root) {
  const parents = new Map();
  for (const pid of await allPids()) {
    try {
      parents.set(pid, (await stat(pid)).ppid);
    } catch {
      // gone
    }
  }
  const tree = [root];
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (tree.includes(ppid) && !tree.includes(pid)) (tree.push(pid), (grew = true));
    }
  }
  return tree;
}

/** The client process running `binary` with the HOME a test gave it. */
export async function clientRoot(binary, home) {
  const real = await realpath(binary);
  for (const pid of await allPids()) {
    try {
      if ((await readlink(`/proc/${pid}/exe`)) !== real) continue;
      const env = await readFile(`/proc/${pid}/environ`, 'utf8');
      if (env.split('\0').includes(`HOME=${home}`)) return pid;
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error('client process not found');
}

export async function sumTicks(pids) {
  let total = 0;
  for (const pid of pids)
    total += await stat(pid).then(
      (s) => s.ticks,
      () => 0,
    );
  return total;
}

/** PSS of `pids` in MiB: all of it, or the sum of the smaps_rollup fields named (e.g.
 * `['Pss_Anon', 'Pss_Shmem']`: the memory the processes made, without library and file pages,
 * whose shares move with whatever else on the machine maps the same files). */
export async function sumPssMiB(pids, fields = ['Pss']) {
  let total = 0;
  for (const pid of pids) {
    const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    for (const field of fields) total += Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
  }
  return total / 1024;
}

/** min / median / max of a list of numbers, printed with `digits` decimals. */
export function spread(values, digits = 1) {
  const s = [...values].sort((a, b) => a - b);
  if (s.length === 0) return '—';
  const mid = s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  return `${s[0].toFixed(digits)} / ${mid.toFixed(digits)} / ${s.at(-1).toFixed(digits)}`;
}

export const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

export const percentile = (values, p) => {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

export const loadAverage = async () => (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
