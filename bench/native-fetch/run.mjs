// Native fetch throughput inside the real client: a large body read through the page's
// nativeFetch beside the page's own fetch of the same bytes, and a burst of concurrent small
// requests both ways. Both run in the same page against the Kick stand-in, alternated, so the
// ratio does not depend on the machine.
//
//   node bench/native-fetch/run.mjs [runs]        (bench/native-fetch/run.sh builds first)
import { readdir, readFile, readlink } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startDevserverWhenFree } from '../../tests/support/devserver.mjs';
import { launchShell } from '../../tests/support/shell.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev');
const RUNS = Number(process.argv[2] ?? 5);
const BIG = 32 << 20;
const SMALL = 1024;
const CONCURRENT = 100;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const spread = (xs) =>
  `min ${Math.min(...xs).toFixed(1)}, median ${median(xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)}`;

// The shell process of this run: the one running our binary with the run's home folder.
async function shellPid(app) {
  const binary = path.join(buildDir, 'lumora');
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if ((await readlink(`/proc/${entry}/exe`)) !== binary) continue;
      const environ = await readFile(`/proc/${entry}/environ`, 'latin1');
      if (environ.split('\0').includes(`HOME=${app.home}`)) return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error('the shell process was not found');
}

// Milliseconds the shell's main thread (the one running windows, web views and bridge answers)
// has spent on a CPU so far.
async function mainThreadMs(pid) {
  const stat = await readFile(`/proc/${pid}/task/${pid}/schedstat`, 'utf8');
  return Number(stat.split(' ')[0]) / 1e6;
}

async function nativeFetchChunk() {
  const files = await readdir(path.join(buildDir, 'page', 'assets'));
  const chunk = files.find((f) => /^nativeFetch-.*\.js$/.test(f));
  if (!chunk) throw new Error('the page build has no nativeFetch chunk');
  return `/assets/${chunk}`;
}

// One measurement in the page: `how` is "native" or "page"; answers milliseconds and a digest
// of the bytes so that both paths are seen to deliver the same body.
const MEASURE = `
  const [chunk, how, url, count, done] = arguments;
  const digest = (buf) => {
    const b = new Uint8Array(buf);
    let h = b.length;
    for (let i = 0; i < b.length; i += 4093) h = (h * 31 + b[i]) >>> 0;
    return h;
  };
  import(chunk).then(async ({ nativeFetch }) => {
    const get = how === 'native' ? nativeFetch : (u) => fetch(u, { cache: 'no-store' });
    const one = async (i) => {
      const r = await get(url + '&n=' + i + '-' + Math.random());
      if (r.status !== 200) throw new Error('status ' + r.status);
      return r.arrayBuffer();
    };
    const t0 = performance.now();
    const bodies = await Promise.all(Array.from({ length: count }, (_, i) => one(i)));
    const ms = performance.now() - t0;
    done({ ms, bytes: bodies.reduce((n, b) => n + b.byteLength, 0), digest: digest(bodies[0]) });
  }).catch((e) => done({ failed: String(e && e.message ? e.message : e) }));`;

let pid;
async function measure(app, chunk, how, url, count) {
  const before = await mainThreadMs(pid);
  const r = await app.executeAsyncScript(MEASURE, chunk, how, url, count);
  if (r.failed) throw new Error(`${how}: ${r.failed}`);
  return { ...r, shellMs: (await mainThreadMs(pid)) - before };
}

async function compare(app, chunk, label, url, count, unit) {
  const times = { page: [], native: [] };
  const shell = { page: [], native: [] };
  let digests;
  // One unmeasured pass each to open connections and compile code paths.
  await measure(app, chunk, 'page', url, count);
  await measure(app, chunk, 'native', url, count);
  for (let i = 0; i < RUNS; i += 1) {
    const order = i % 2 ? ['native', 'page'] : ['page', 'native'];
    const got = {};
    for (const how of order) {
      got[how] = await measure(app, chunk, how, url, count);
      times[how].push(got[how].ms);
      shell[how].push(got[how].shellMs);
    }
    if (got.page.bytes !== got.native.bytes || got.page.digest !== got.native.digest) {
      throw new Error(`${label}: the two paths delivered different bytes`);
    }
    digests = got.page;
  }
  const page = median(times.page);
  const native = median(times.native);
  console.log(`${label} (${digests.bytes} bytes per pass), ${RUNS} runs, ms:`);
  console.log(`  page fetch:   ${spread(times.page)}${unit(page)}`);
  console.log(`  nativeFetch:  ${spread(times.native)}${unit(native)}`);
  console.log(`  ratio: ${(native / page).toFixed(2)}x (median)`);
  console.log(`  shell main thread, page fetch:  ${spread(shell.page)}`);
  console.log(`  shell main thread, nativeFetch: ${spread(shell.native)}`);
  return native / page;
}

const devserver = await startDevserverWhenFree();
let app;
try {
  app = await launchShell();
  pid = await shellPid(app);
  await app.waitFor('return document.querySelectorAll(".flag-btn").length === 3', { timeout: 20000 });
  const chunk = await nativeFetchChunk();
  const blob = (n) => `${devserver.kickUrl}/_devserver/blob?bytes=${n}`;
  const mibps = (ms) => ` (${(BIG / (1 << 20) / (ms / 1000)).toFixed(0)} MiB/s)`;
  await compare(app, chunk, '32 MiB body', blob(BIG), 1, mibps);
  console.log('  goal: at most 1.1x');
  await compare(app, chunk, `${CONCURRENT} concurrent ${SMALL}-byte requests`, blob(SMALL), CONCURRENT, () => '');
} finally {
  await app?.quit();
  await devserver.stop();
}
