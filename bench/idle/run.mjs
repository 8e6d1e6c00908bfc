// CPU of the client's own process while nothing happens: the client signed out on its sign-in
// screen (a fresh user, no server), beside two baselines of the same run, bare WebKitGTK
// windows (bench/startup/bare_webview.cpp) with a one-line page, and with a focused text field
// as the sign-in screen has one (its blinking caret repaints the view twice a second). All run
// at once, each on its own Xvfb, started directly (no automation driver); after a settling time
// the CPU time of every thread of each process is read from /proc over the measuring window.
// Prints min/median/max of the repetitions, the ratios of the medians, and the client's busiest
// threads.
//
//   node bench/idle/run.mjs [repetitions] [seconds]      (bench/idle/run.sh builds first)
import { spawn } from 'node:child_process';
import { mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startXvfb } from '../../tests/support/xvfb.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev');
const REPS = Number(process.argv[2] ?? 3);
const SECONDS = Number(process.argv[3] ?? 60);
const SETTLE_MS = 10_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Nanoseconds each thread of `pid` has run, by thread id, with its name.
async function threadTimes(pid) {
  const out = new Map();
  for (const tid of await readdir(`/proc/${pid}/task`)) {
    try {
      const ns = Number((await readFile(`/proc/${pid}/task/${tid}/schedstat`, 'utf8')).split(' ')[0]);
      const name = (await readFile(`/proc/${pid}/task/${tid}/comm`, 'utf8')).trim();
      out.set(tid, { ns, name });
    } catch {
      // the thread ended
    }
  }
  return out;
}

// CPU per thread name over the window, in ns; threads that came and went in it count too.
function spent(before, after) {
  const byName = new Map();
  for (const [tid, { ns, name }] of after) {
    const d = ns - (before.get(tid)?.ns ?? 0);
    byName.set(name, (byName.get(name) ?? 0) + d);
  }
  return byName;
}

async function start(program, args) {
  const xvfb = await startXvfb();
  const home = await mkdtemp(path.join(tmpdir(), 'lumora-idle-'));
  const child = spawn(program, args, {
    env: {
      ...process.env,
      DISPLAY: xvfb.display,
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      GDK_BACKEND: 'x11',
      WAYLAND_DISPLAY: '',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  child.stderr.on('data', () => {});
  return {
    pid: child.pid,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      xvfb.child.kill('SIGTERM');
      await rm(home, { recursive: true, force: true });
    },
  };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const pct = (ns) => (ns / (SECONDS * 1e9)) * 100;
const spread = (xs) => `${Math.min(...xs).toFixed(3)} / ${median(xs).toFixed(3)} / ${Math.max(...xs).toFixed(3)} %`;

const bare = [];
const field = [];
const client = [];
const threads = new Map();
for (let rep = 0; rep < REPS; rep += 1) {
  const runs = [
    await start(path.join(buildDir, 'bench/bench_bare_webview'), []),
    await start(path.join(buildDir, 'bench/bench_bare_webview'), ['--input']),
    await start(path.join(buildDir, 'lumora'), []),
  ];
  try {
    await sleep(SETTLE_MS);
    const before = await Promise.all(runs.map((r) => threadTimes(r.pid)));
    await sleep(SECONDS * 1000);
    const after = await Promise.all(runs.map((r) => threadTimes(r.pid)));
    const [b, f, c] = runs.map((_, i) => spent(before[i], after[i]));
    const total = (m) => [...m.values()].reduce((x, y) => x + y, 0);
    bare.push(pct(total(b)));
    field.push(pct(total(f)));
    client.push(pct(total(c)));
    for (const [name, ns] of c) threads.set(name, [...(threads.get(name) ?? []), pct(ns)]);
  } finally {
    for (const r of runs) await r.stop();
  }
}

const load = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
console.log(`idle CPU of the process, ${REPS} x ${SECONDS} s (min / median / max of one core), load: ${load}`);
const ratio = (of) => `${(median(client) / median(of)).toFixed(2)}x`;
console.log(`  bare WebKitGTK window, one-line page    ${spread(bare)}`);
console.log(`  the same with a focused text field      ${spread(field)}`);
console.log(`  client, signed out                      ${spread(client)}`);
console.log(`  ratio to the one-line page ${ratio(bare)}, to the focused field ${ratio(field)}`);
console.log('  goal: the client at most 0.05 %');
console.log('  client threads (median):');
const busiest = [...threads].map(([name, xs]) => [name, median(xs)]).sort((a, b) => b[1] - a[1]);
for (const [name, p] of busiest.slice(0, 6)) console.log(`    ${name.padEnd(20)} ${p.toFixed(3)} %`);
