// What a rebuilt tile player leaves behind in the real client: tiles playing at "160p", all of
// their players built anew again and again (the grid's reload button, or with --by quality a
// change between 160p and 360p, which on WebKitGTK builds every player anew), and the client's
// PSS, its web process's PSS by kind of mapping, threads and open files, read from /proc before
// and after. Printed as growth per rebuild for each client given, in turns (A B A B ...) in one
// run, so that the machine's load falls on all alike.
//
//   node bench/rebuild/run.mjs [--tiles 8] [--rounds 30] [--passes 2] [--by reload|quality]
//                              [--env NAME=VALUE]... [--client "label=[path/to/lumora] [NAME=VALUE]..."]...
//                              [--trim-probe] [--heaptrack <file>]
//                              (bench/rebuild/run.sh builds first)
//
// Without --client it measures the build's own client; a --client without a path is the build's
// client with that environment (a WebKit or GStreamer switch to try). --trim-probe then has gdb
// call malloc_trim(0) in the web process and reads its PSS again: what that gives back was
// free memory malloc kept, not memory still in use. --heaptrack <file> attaches heaptrack to the
// web process after the warm-up rounds (one client, one pass): what the rounds allocated with
// malloc and never freed, by call stack (heaptrack_print <file>.zst). Each round rebuilds every
// player once and waits until every tile plays again; the count of rebuilds is the server's
// count of master requests (each new player asks for its master once). The page counts the
// elements and media sources it made and the engine collected: what the page itself keeps.
import { execFile, spawn } from 'node:child_process';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { startDevserverWhenFree } from '../../tests/support/devserver.mjs';
import { liveMember, masterRequests } from '../../tests/support/liveNetwork.mjs';
import { launchShell, shellBinary } from '../../tests/support/shell.mjs';
import { signIn } from '../../tests/support/signIn.mjs';
import { clientRoot, median, sumPssMiB, treeOf } from '../support/procs.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values: opts } = parseArgs({
  options: {
    tiles: { type: 'string', default: '8' },
    rounds: { type: 'string', default: '30' },
    passes: { type: 'string', default: '2' },
    'trim-probe': { type: 'boolean', default: false },
    by: { type: 'string', default: 'reload' },
    heaptrack: { type: 'string' },
    env: { type: 'string', multiple: true, default: [] },
    client: { type: 'string', multiple: true, default: [] },
  },
});
const TILES = Number(opts.tiles);
const ROUNDS = Number(opts.rounds);
const PASSES = Number(opts.passes);
const WARM_ROUNDS = 4;
const envOf = (list) =>
  Object.fromEntries(list.map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// "label=path NAME=VALUE ...": a client and the environment it runs with.
const clients = opts.client.length
  ? opts.client.map((spec) => {
      const [kv, ...env] = spec.split(' ').filter(Boolean);
      const file = kv.slice(kv.indexOf('=') + 1);
      return {
        label: kv.slice(0, kv.indexOf('=')),
        binary: file ? path.resolve(repoRoot, file) : shellBinary(),
        env: envOf(env),
      };
    })
  : [{ label: 'this build', binary: shellBinary(), env: {} }];

// Each tile's element and whether its clock moved since the last call. Elements seen are
// counted, and counted again when the engine collects them: elements kept alive show here.
const PLAYING = `window.__last ??= new WeakMap();
  window.__elements ??= { seen: 0, collected: 0 };
  window.__collect ??= new FinalizationRegistry(() => (window.__elements.collected += 1));
  window.__sources ??= (() => {
    const count = { made: 0, collected: 0 };
    const gone = new FinalizationRegistry(() => (count.collected += 1));
    for (const name of ['MediaSource', 'ManagedMediaSource']) {
      const Base = window[name];
      if (!Base) continue;
      window[name] = class extends Base {
        constructor() {
          super();
          count.made += 1;
          gone.register(this, 0);
        }
      };
    }
    return count;
  })();
  return [...document.querySelectorAll('[data-pane="lives"] .mv-card video')].map((v) => {
    if (!window.__last.has(v)) (window.__elements.seen += 1, window.__collect.register(v, 0));
    const moved = v.currentTime > (window.__last.get(v) ?? 0) + 0.2;
    window.__last.set(v, v.currentTime);
    return moved;
  });`;
const ELEMENTS = 'return { ...window.__elements, sources: window.__sources }';
// A quality button by its text, or the grid's reload button (the last of the bar's controls).
const CHOOSE = `const b = arguments[0] === 'reload'
    ? [...document.querySelectorAll('.mv-controls > button.ctl')].at(-1)
    : [...document.querySelectorAll('.mv-controls .col-btn')].find((x) => x.textContent === arguments[0]);
  if (!b) return false;
  b.click();
  return true;`;

/** Waits up to 40 s until every tile advances twice in a row; answers how many advanced. */
async function waitPlaying(app) {
  let streak = 0;
  let moving = 0;
  for (let i = 0; i < 40; i += 1) {
    await sleep(1000);
    const tiles = await app.executeScript(PLAYING).catch(() => []);
    moving = tiles.filter(Boolean).length;
    streak = tiles.length === TILES && moving === TILES ? streak + 1 : 0;
    if (streak >= 2) break;
  }
  return moving;
}

async function webProcess(pids) {
  for (const pid of pids) {
    const comm = await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '');
    if (comm.startsWith('WebKitWebProces')) return pid;
  }
  return null;
}

/** The web process's PSS (KiB) by kind of mapping: its heap, anonymous memory, shared memory,
 * files. Shows where kept memory lives: malloc's arenas and the engine's own allocator are
 * anonymous, picture buffers shared. */
async function pssByKind(pid) {
  const text = await readFile(`/proc/${pid}/smaps`, 'utf8').catch(() => '');
  const kinds = {};
  let kind = 'anon';
  for (const line of text.split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      const name = head[1];
      if (name === '') kind = 'anon';
      else if (name === '[heap]') kind = 'heap';
      else if (name.startsWith('[')) kind = name;
      else if (/^\/(dev\/shm|memfd:)|^\/memfd:|\(deleted\)$/.test(name)) kind = 'shared';
      else kind = 'files';
      continue;
    }
    const pss = /^Pss:\s+(\d+)/.exec(line);
    if (pss) kinds[kind] = (kinds[kind] ?? 0) + Number(pss[1]);
  }
  return kinds;
}

/** PSS of the whole client and of its web process (medians of 5 readings), its threads, fds. */
async function reading(root) {
  const pids = await treeOf(root);
  const web = await webProcess(pids);
  const all = [];
  const webPss = [];
  for (let i = 0; i < 5; i += 1) {
    all.push(await sumPssMiB(pids));
    webPss.push(web ? await sumPssMiB([web]) : 0);
    await sleep(1000);
  }
  const status = web ? await readFile(`/proc/${web}/status`, 'utf8') : '';
  const fds = web ? (await readdir(`/proc/${web}/fd`).catch(() => [])).length : 0;
  return {
    client: median(all),
    web: median(webPss),
    kinds: web ? await pssByKind(web) : {},
    threads: Number(/^Threads:\s+(\d+)/m.exec(status)?.[1] ?? 0),
    fds,
  };
}

const server = await startDevserverWhenFree({ seed: true });
const results = new Map(clients.map((c) => [c.label, []]));
try {
  for (const slug of ['anaplays', 'brunolive', 'carla_gg']) await server.admin('live', slug, 'off');
  for (let t = 0; t < TILES; t += 1) await liveMember(server, `tile${String(t).padStart(2, '0')}`);
  const what = opts.by === 'quality' ? 'quality changes (160p ↔ 360p)' : 'reloads of the grid at 160p';
  console.log(`${TILES} tiles, ${ROUNDS} ${what} per client and pass:`);
  for (let pass = 1; pass <= PASSES; pass += 1) {
    for (const { label, binary, env } of clients) {
      const app = await launchShell({ env: { ...envOf(opts.env), ...env }, binary });
      let tracker;
      try {
        await signIn(
          app,
          server.accounts.find((a) => a.email === 'demo@lumora.test'),
        );
        const root = await clientRoot(binary, app.home);
        await waitPlaying(app);
        let quality = '160p';
        const round = async () => {
          quality = quality === '160p' ? '360p' : '160p';
          const chosen = await app.executeScript(CHOOSE, opts.by === 'quality' ? quality : 'reload').catch((error) => {
            console.log(app.driverLog().split('\n').slice(-15).join('\n'));
            throw error;
          });
          if (!chosen) throw new Error('no quality buttons');
          return waitPlaying(app);
        };
        for (let r = 0; r < WARM_ROUNDS; r += 1) await round();
        await sleep(5000);
        if (opts.heaptrack) {
          const web = await webProcess(await treeOf(root));
          tracker = spawn('heaptrack', ['-o', path.resolve(opts.heaptrack), '-p', String(web)], { stdio: 'inherit' });
          await sleep(15000);
        }
        const before = await reading(root);
        const mastersBefore = await masterRequests(server);
        let late = 0;
        const started = Date.now();
        for (let r = 0; r < ROUNDS; r += 1) if ((await round()) < TILES) late += 1;
        await sleep(5000);
        const after = await reading(root);
        const elements = await app.executeScript(ELEMENTS);
        const mastersAfter = await masterRequests(server);
        const rebuilds = Object.keys(mastersAfter)
          .filter((slug) => slug.startsWith('tile'))
          .reduce((n, slug) => n + mastersAfter[slug] - (mastersBefore[slug] ?? 0), 0);
        const row = { before, after, rebuilds, minutes: (Date.now() - started) / 60000 };
        results.get(label).push(row);
        console.log(
          `  pass ${pass}, ${label}: ${rebuilds} rebuilds in ${row.minutes.toFixed(1)} min; ` +
            `client ${before.client.toFixed(0)} → ${after.client.toFixed(0)} MiB, ` +
            `web process ${before.web.toFixed(0)} → ${after.web.toFixed(0)} MiB, ` +
            `threads ${before.threads} → ${after.threads}, fds ${before.fds} → ${after.fds}, ` +
            `elements ${elements.seen} seen, ${elements.collected} collected, ` +
            `media sources ${elements.sources.made} made, ${elements.sources.collected} collected, ` +
            `${(((after.client - before.client) / rebuilds) * 1024).toFixed(0)} KiB per rebuild` +
            (late ? `  (${late} rounds not all playing within 40 s)` : ''),
        );
        if (opts['trim-probe']) {
          const web = await webProcess(await treeOf(root));
          await new Promise((resolve) =>
            execFile('gdb', ['-p', String(web), '-batch', '-ex', 'call (int)malloc_trim(0)'], () => resolve()),
          );
          const trimmed = await reading(root);
          console.log(
            `    after malloc_trim(0) in the web process: ${trimmed.web.toFixed(0)} MiB ` +
              `(${(after.web - trimmed.web).toFixed(0)} MiB given back)`,
          );
        }
        const kinds = [...new Set([...Object.keys(before.kinds), ...Object.keys(after.kinds)])];
        console.log(
          `    web process by mapping, MiB: ${kinds
            .map(
              (k) =>
                `${k} ${((before.kinds[k] ?? 0) / 1024).toFixed(0)} → ${((after.kinds[k] ?? 0) / 1024).toFixed(0)}`,
            )
            .join(', ')}`,
        );
      } finally {
        await app.quit();
        if (tracker)
          await new Promise((resolve) => (tracker.exitCode !== null ? resolve() : tracker.once('exit', resolve)));
      }
    }
  }
  console.log('\ngrowth per rebuild (client PSS; web process PSS), each pass:');
  for (const [label, rows] of results) {
    const per = (side) => rows.map((r) => (((r.after[side] - r.before[side]) / r.rebuilds) * 1024).toFixed(0));
    const threads = rows.map((r) => ((r.after.threads - r.before.threads) / r.rebuilds).toFixed(2));
    console.log(
      `  ${label.padEnd(12)} ${per('client').join(', ')} KiB; ${per('web').join(', ')} KiB; ` +
        `threads per rebuild ${threads.join(', ')}`,
    );
  }
} finally {
  await server.stop();
}
