// What a process tree's memory is made of: PSS by process and by kind of mapping, and threads,
// read from /proc/<pid>/smaps. The kinds say where a cost lies (malloc, thread stacks, the
// JavaScript heap's reservations, shared buffers, libraries), not who asked for it.
import { readFile } from 'node:fs/promises';

// A thread's stack: glibc's default 8 MiB (+ a guard page) or GStreamer's / WebKit's own sizes
// are all anonymous; told apart by their size, which malloc's 64 MiB arenas never have.
const STACK_SIZES_KIB = new Set([8192, 8196, 2048, 2052, 1024, 1028, 512, 516, 256, 260]);

const ARENA_ALIGN = 64 * 1024 * 1024;

function kindOf(name, sizeKiB, start) {
  if (name === '[heap]') return 'malloc (main heap)';
  if (name === '[stack]' || name.startsWith('[stack:')) return 'thread stacks';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm/')) return 'shared buffers';
  if (name.startsWith('/dev/dri') || name.startsWith('/dev/')) return 'devices';
  if (name.startsWith('/')) return /\.so(\.|$)/.test(name) ? 'libraries' : 'other files';
  if (name.startsWith('[anon:')) return name;
  if (name !== '') return name;
  if (STACK_SIZES_KIB.has(sizeKiB)) return 'thread stacks';
  // glibc's arenas of threads other than the first: 64 MiB-aligned, at most 64 MiB.
  if (start % ARENA_ALIGN === 0 && sizeKiB <= 65536) return 'malloc (thread arenas)';
  return sizeKiB >= 1024 ? 'anonymous (large)' : 'anonymous (small)';
}

/** PSS in KiB of one process by kind of mapping, and its thread count. */
async function breakdownOf(pid) {
  const [text, status, comm] = await Promise.all([
    readFile(`/proc/${pid}/smaps`, 'utf8'),
    readFile(`/proc/${pid}/status`, 'utf8'),
    readFile(`/proc/${pid}/comm`, 'utf8'),
  ]);
  const kinds = {};
  let kind = 'anonymous';
  for (const line of text.split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const sizeKiB = (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024;
      kind = kindOf(head[3], sizeKiB, parseInt(head[1], 16));
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]);
  }
  return { name: comm.trim(), threads: Number(/^Threads:\s+(\d+)/m.exec(status)?.[1] ?? 0), kinds };
}

/** Breakdown of every process in `pids`, keyed by process name (same names summed). */
export async function memoryBreakdown(pids) {
  const out = {};
  for (const pid of pids) {
    const b = await breakdownOf(pid).catch(() => null);
    if (!b) continue;
    const into = (out[b.name] ??= { threads: 0, kinds: {} });
    into.threads += b.threads;
    for (const [k, v] of Object.entries(b.kinds)) into.kinds[k] = (into.kinds[k] ?? 0) + v;
  }
  return out;
}

/** Prints what changed from breakdown `a` (n tiles) to `b` (m tiles), per added tile. */
export function printBreakdownPerTile(a, b, added) {
  console.log(`  what each added tile holds (PSS by process and kind, MiB per tile; threads per tile):`);
  for (const proc of Object.keys(b)) {
    const ka = a[proc]?.kinds ?? {};
    const kb = b[proc].kinds;
    const diff = (k) => ((kb[k] ?? 0) - (ka[k] ?? 0)) / 1024 / added;
    const total = Object.keys({ ...ka, ...kb }).reduce((s, k) => s + diff(k), 0);
    const threads = (b[proc].threads - (a[proc]?.threads ?? 0)) / added;
    if (Math.abs(total) < 0.05 && threads === 0) continue;
    const parts = Object.keys({ ...ka, ...kb })
      .map((k) => [k, diff(k)])
      .filter(([, v]) => Math.abs(v) >= 0.05)
      .sort((x, y) => y[1] - x[1])
      .map(([k, v]) => `${k} ${v.toFixed(2)}`);
    console.log(
      `    ${proc.padEnd(18)} ${total.toFixed(2).padStart(6)} MiB, ${threads.toFixed(1)} threads: ${parts.join(', ')}`,
    );
  }
}
