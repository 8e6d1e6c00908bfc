// The grid at network sizes: how the page answers with N live channels, and how long a sign-in
// takes until every tile plays. Every figure sits beside a baseline of the same run: the same
// client signed in to an empty network (N = 0), and, given two clients (before and after a
// change), each client beside the other. Clients, sizes and repetitions are interleaved so that
// the machine's load falls on every side alike.
//
//   node bench/grid/run.mjs [--client label=path/to/lumora]... [--sizes 12,50,200,1000]
//                           [--signin 1,4,12] [--reps 3] [--settle 20] [--window 15]
//                           [--max-gib 5]              (bench/grid/run.sh builds first)
//
// Responsiveness, for each N: key presses timed from the sign-in on while players start
// (`settle` seconds), then for `window` seconds one viewer count changes every second while a real key press (WebDriver
// actions: the page's input path) and a script round trip are timed every 250 ms; per feed
// message the page's time to handle it and render, the components that rendered and the DOM
// changes; the client's CPU (share of one core) and memory (PSS); players, and players keeping
// up (each tile's media time played over the window, at least 0.8 of real time).
// A client whose memory passes --max-gib is ended there: the engine gave out at that size.
//
// Sign-in, for each N: from the click on the sign-in button to the first and the last tile's
// video playing (its clock past 0), as the page sees it.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { PROFILE_PROBE, printProfile, threadMeter, webProcessOf } from './profile.mjs';
import { startDevserverWhenFree } from '../../tests/support/devserver.mjs';
import { launchShell, shellBinary } from '../../tests/support/shell.mjs';
import {
  clientRoot,
  loadAverage,
  median,
  percentile,
  spread,
  sumPssMiB,
  sumTicks,
  TICKS_PER_SECOND,
  treeOf,
} from '../support/procs.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values: opts } = parseArgs({
  options: {
    client: { type: 'string', multiple: true, default: [] },
    sizes: { type: 'string', default: '12,50,200,1000' },
    signin: { type: 'string', default: '1,4,12' },
    reps: { type: 'string', default: '3' },
    settle: { type: 'string', default: '20' },
    window: { type: 'string', default: '15' },
    'max-gib': { type: 'string', default: '5' },
    profile: { type: 'boolean', default: false },
  },
});
const list = (text) => (text ? text.split(',').map(Number) : []);
const SIZES = list(opts.sizes);
const SIGNIN = list(opts.signin);
const REPS = Number(opts.reps);
const SETTLE_MS = Number(opts.settle) * 1000;
const WINDOW_MS = Number(opts.window) * 1000;
const MAX_MIB = Number(opts['max-gib']) * 1024;
const CLIENTS = (opts.client.length ? opts.client : [`client=${shellBinary()}`]).map((kv) => ({
  label: kv.slice(0, kv.indexOf('=')),
  binary: path.resolve(repoRoot, kv.slice(kv.indexOf('=') + 1)),
}));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- the network ----------------------------------------------------------------------------

// Bench channels: odd ones by the resolver (odd slug length), even ones with the address in the
// feed (the dev server's rule), so both paths of a tile are in play.
const MAX_N = Math.max(0, ...SIZES, ...SIGNIN);
const slugOf = (i) => (i % 2 ? `gqr${String(i).padStart(4, '0')}` : `gq${String(i).padStart(4, '0')}`);

function sql(server, statements) {
  return new Promise((resolve, reject) => {
    execFile(
      'sqlite3',
      ['-cmd', '.timeout 10000', path.join(server.dataDir, 'club.sqlite3'), statements],
      (err, _out, stderr) => (err ? reject(new Error(`sqlite3: ${stderr || err.message}`)) : resolve()),
    );
  });
}

// Members straight into the club's tables (registering a thousand would hash a thousand
// passwords); pinned online, approved, each linked to one channel.
async function createNetwork(server) {
  const numbers = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${MAX_N})`;
  const slug = `(CASE WHEN i % 2 = 1 THEN 'gqr' ELSE 'gq' END || printf('%04d', i))`;
  await sql(
    server,
    `BEGIN;
     ${numbers} INSERT INTO users (email, name, password_hash, approved, created_ms, pinned, kick_slug)
       SELECT ${slug} || '@bench.test', 'Bench ' || i, '-', 1, 0, 1, ${slug} FROM n;
     ${numbers} INSERT INTO channels (slug, display_name, title, viewers, live, live_since)
       SELECT ${slug}, 'Bench ' || i, 'Ao vivo com Bench ' || i, i, 0, NULL FROM n;
     COMMIT;`,
  );
  for (const seeded of ['anaplays', 'brunolive', 'carla_gg']) await server.admin('live', seeded, 'off');
}

/** The first n bench channels live, in order, the others off. */
const liveChannels = (server, n) =>
  sql(
    server,
    `UPDATE channels SET live = CASE WHEN CAST(substr(slug, -4) AS INTEGER) <= ${n} THEN 1 ELSE 0 END,
       live_since = CASE WHEN CAST(substr(slug, -4) AS INTEGER) <= ${n} THEN 1000 + CAST(substr(slug, -4) AS INTEGER) END
     WHERE slug LIKE 'gq%';`,
  );

// ---- the page's side ------------------------------------------------------------------------

// Installed on the sign-in page, before the Live feed opens. Per Live-feed message delivered
// to the views: the time from its parsing until the render it caused has run (Preact renders
// in a microtask queued while the message is handled; the probe's second microtask runs after
// it), the components that rendered (each mounted component's render, wrapped; the vnode
// fields are Preact 10's), and the DOM changes.
const PROBE = `if (!window.__bench) {
  const bench = (window.__bench = { messages: [], renders: 0, clickAt: null, firstPlay: {} });
  const wrap = (vnode) => {
    const c = vnode && vnode.__c;
    if (c && !c.__benchWrapped && typeof c.render === 'function') {
      const render = c.render;
      c.render = function (...a) { bench.renders += 1; return render.apply(this, a); };
      c.__benchWrapped = true;
    }
    for (const child of (vnode && vnode.__k) || []) if (child) wrap(child);
  };
  // Media time each tile's video played since the meter started: the same element's clock
  // moving forward, never counted faster than the wall clock (a jump to the live edge is not play).
  bench.meter = () => {
    const last = new Map();
    bench.played = {};
    bench.meterFrom = performance.now();
    setInterval(() => {
      const now = performance.now();
      for (const card of document.querySelectorAll('[data-pane="lives"] .mv-card')) {
        const v = card.querySelector('video');
        const slug = card.dataset.slug;
        const prev = last.get(slug);
        bench.played[slug] ??= 0;
        if (v && prev && prev.v === v && v.currentTime > prev.time)
          bench.played[slug] += Math.min(v.currentTime - prev.time, (now - prev.at) / 1000);
        if (v) last.set(slug, { v, time: v.currentTime, at: now });
      }
    }, 1000);
  };
  const observer = new MutationObserver(() => undefined);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  const parse = JSON.parse;
  JSON.parse = function (text, reviver) {
    if (typeof text !== 'string' || !text.includes('"totalOnline"')) return parse.call(JSON, text, reviver);
    wrap(document.getElementById('root').__k);
    observer.takeRecords();
    bench.renders = 0;
    const at = performance.now();
    const value = parse.call(JSON, text, reviver);
    queueMicrotask(() => queueMicrotask(() => bench.messages.push({
      at, ms: performance.now() - at, renders: bench.renders, changes: observer.takeRecords().length,
    })));
    return value;
  };
}`;

// Tiles, players, and players whose clock moved since the last call.
const PLAYING = `const videos = [...document.querySelectorAll('[data-pane="lives"] .mv-card video')];
  window.__last ??= new Map();
  let moving = 0;
  for (const v of videos) {
    if (v.currentTime > (window.__last.get(v) ?? 0) + 0.2) moving += 1;
    window.__last.set(v, v.currentTime);
  }
  return { tiles: document.querySelectorAll('[data-pane="lives"] .mv-card').length, players: videos.length, moving };`;

// From the click to each tile's video clock passing 0, polled in the page every 20 ms.
const SIGN_IN = `const [email, password, n] = arguments;
  const set = (sel, value) => {
    const input = document.querySelector(sel);
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  set('#auth-email', email);
  set('#auth-password', password);
  const bench = window.__bench;
  bench.clickAt = performance.now();
  bench.poll = setInterval(() => {
    const now = performance.now() - bench.clickAt;
    if (bench.frameAt === undefined && document.querySelector('[data-pane=lives] .mv')) bench.frameAt = now;
    for (const card of document.querySelectorAll('[data-pane="lives"] .mv-card')) {
      const v = card.querySelector('video');
      if (v && v.currentTime > 0 && !(card.dataset.slug in bench.firstPlay)) bench.firstPlay[card.dataset.slug] = now;
    }
    if (Object.keys(bench.firstPlay).length >= n) clearInterval(bench.poll);
  }, 20);
  document.querySelector('form button[type=submit]').click();`;

// ---- one case -------------------------------------------------------------------------------

const recoveries = (app) => (app.driverLog().match(/its page is loaded anew/g) ?? []).length;

/** `call` timed in ms; a call that takes longer than `limit` counts as `limit` and ends the series. */
async function timed(call, limit = 10000) {
  const start = performance.now();
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve('late'), limit)));
  const outcome = await Promise.race([
    call().then(
      () => 'done',
      () => 'failed',
    ),
    late,
  ]);
  clearTimeout(timer);
  return { ms: Math.min(limit, performance.now() - start), outcome };
}

const SHIFT = '\uE008';
const keyPress = (app) =>
  app.actions([
    {
      type: 'key',
      id: 'keyboard',
      actions: [
        { type: 'keyDown', value: SHIFT },
        { type: 'keyUp', value: SHIFT },
      ],
    },
  ]);

async function launch(client, server) {
  const app = await launchShell({ binary: client.binary });
  await app.waitFor('return !!document.querySelector("#auth-email")', { timeout: 20000 });
  await app.executeScript(PROBE);
  if (opts.profile) await app.executeScript(PROFILE_PROBE);
  const pid = await clientRoot(client.binary, app.home);
  return { app, pid, server };
}

async function responsiveness(client, server, n) {
  await liveChannels(server, n);
  const { app, pid } = await launch(client, server);
  const out = { n, gaveOut: null };
  try {
    await app.executeScript(SIGN_IN, DEMO.email, DEMO.password, 0);
    await app.waitFor('return !!document.querySelector("[data-pane=lives] .mv")', { timeout: 30000 });
    // While the players start: key presses timed too, the sign-in's own load.
    const settleStart = Date.now();
    out.startKeys = [];
    let lateStarting = 0;
    while (Date.now() - settleStart < SETTLE_MS && lateStarting < 3) {
      const key = await timed(() => keyPress(app));
      out.startKeys.push(key.ms);
      lateStarting = key.outcome === 'done' ? 0 : lateStarting + 1;
      if ((await sumPssMiB(await treeOf(pid))) > MAX_MIB) {
        out.gaveOut = `memory past ${opts['max-gib']} GiB after ${Math.round((Date.now() - settleStart) / 1000)} s`;
        break;
      }
      await sleep(250);
    }
    const ticks0 = await sumTicks(await treeOf(pid));
    const web = opts.profile ? await webProcessOf(await treeOf(pid)) : null;
    const threads = web ? await threadMeter(web) : null;
    if (opts.profile) await timed(() => app.executeScript('window.__prof.reset()'));
    const started = Date.now();
    const pageStart = await timed(() =>
      app.executeScript('window.__bench.meter(); return performance.now()').then((v) => (out.pageStart = v)),
    );
    const keys = [];
    const scripts = [];
    let nextChange = 0;
    let viewers = 100000;
    let lateInRow = 0;
    while (Date.now() - started < WINDOW_MS && !out.gaveOut && pageStart.outcome === 'done') {
      if (Date.now() - started >= nextChange) {
        nextChange += 1000;
        viewers += 1;
        void sql(server, `UPDATE channels SET viewers = ${viewers} WHERE slug = '${slugOf(2)}';`);
      }
      const key = await timed(() => keyPress(app));
      const script = await timed(() => app.executeScript('return 1'));
      keys.push(key.ms);
      scripts.push(script.ms);
      lateInRow = key.outcome === 'done' ? 0 : lateInRow + 1;
      if (lateInRow >= 3) out.gaveOut = 'page stopped answering';
      const pss1 = await sumPssMiB(await treeOf(pid));
      if (pss1 > MAX_MIB) out.gaveOut = `memory past ${opts['max-gib']} GiB`;
      await sleep(250);
    }
    const secs = (Date.now() - started) / 1000;
    if (threads) {
      out.threads = await threads();
      await timed(() => app.executeScript('return window.__prof.report()').then((v) => (out.profile = v)), 20000);
    }
    out.cpu = ((await sumTicks(await treeOf(pid))) - ticks0) / TICKS_PER_SECOND / secs;
    out.pss = await sumPssMiB(await treeOf(pid));
    out.keys = keys;
    out.scripts = scripts;
    const page = out.gaveOut
      ? null
      : await timed(
          () =>
            app
              .executeScript(
                `return { messages: window.__bench.messages, played: window.__bench.played,
                  meterSecs: (performance.now() - window.__bench.meterFrom) / 1000, playing: (() => { ${PLAYING} })() }`,
              )
              .then((v) => (out.page = v)),
          20000,
        );
    if (page && out.page) {
      out.messages = out.page.messages.filter((m) => m.at >= out.pageStart);
      // Each tile's share of real time played over the window; a tile at 0.8 or more keeps up.
      const shares = Object.values(out.page.played ?? {}).map((secs) => secs / out.page.meterSecs);
      out.keepingUp = shares.filter((x) => x >= 0.8).length;
      out.playedShare = shares.length ? median(shares) : 0;
      await sleep(1500);
      const again = await app.executeScript(PLAYING).catch(() => null);
      out.playing = again ?? out.page.playing;
    }
    out.recoveries = recoveries(app);
  } finally {
    await app.quit().catch(() => undefined);
  }
  return out;
}

async function signInToPlaying(client, server, n) {
  await liveChannels(server, n);
  const { app } = await launch(client, server);
  try {
    await app.executeScript(SIGN_IN, DEMO.email, DEMO.password, n);
    await app.waitFor(`return Object.keys(window.__bench.firstPlay).length >= ${n}`, { timeout: 60000, interval: 200 });
    const bench = await app.executeScript(
      'return { frameAt: window.__bench.frameAt, plays: Object.values(window.__bench.firstPlay) }',
    );
    return { n, frame: bench.frameAt, first: Math.min(...bench.plays), last: Math.max(...bench.plays) };
  } finally {
    await app.quit().catch(() => undefined);
  }
}

// ---- run ------------------------------------------------------------------------------------

const server = await startDevserverWhenFree({ seed: true });
const DEMO = server.accounts.find((a) => a.email === 'demo@lumora.test');
const results = { grid: [], signin: [] };
try {
  await createNetwork(server);
  console.log(
    `clients: ${CLIENTS.map((c) => `${c.label} (${c.binary})`).join(', ')}; load at start: ${await loadAverage()}`,
  );
  for (let rep = 1; rep <= REPS; rep += 1) {
    for (const n of [0, ...SIZES]) {
      for (const client of CLIENTS) {
        const r = await responsiveness(client, server, n);
        results.grid.push({ client: client.label, rep, ...r });
        const m = r.messages ?? [];
        console.log(
          `rep ${rep} ${client.label} N=${n}: while starting key p50 ${percentile(r.startKeys, 50)?.toFixed(1)} ms p95 ${percentile(r.startKeys, 95)?.toFixed(1)} ms; then key p50 ${percentile(r.keys, 50)?.toFixed(1)} ms p95 ${percentile(r.keys, 95)?.toFixed(1)} ms, ` +
            `script p50 ${percentile(r.scripts, 50)?.toFixed(1)} ms; messages ${m.length}, renders ${m.length ? median(m.map((x) => x.renders)) : '—'}, ` +
            `handling ${m.length ? median(m.map((x) => x.ms)).toFixed(1) : '—'} ms; CPU ${(r.cpu * 100).toFixed(0)} %, ${r.pss.toFixed(0)} MiB; ` +
            `players ${r.playing ? `${r.playing.players}/${r.playing.tiles} tiles, ${r.keepingUp} keeping up (median share of real time played ${r.playedShare.toFixed(2)})` : '—'}` +
            `${r.gaveOut ? `; gave out: ${r.gaveOut}` : ''}${r.recoveries ? `; pages brought back ${r.recoveries}` : ''}; load ${await loadAverage()}`,
        );
        if (r.profile && r.threads) printProfile(`${client.label} N=${n}`, r.profile, r.threads);
      }
    }
    for (const n of SIGNIN) {
      for (const client of CLIENTS) {
        const r = await signInToPlaying(client, server, n);
        results.signin.push({ client: client.label, rep, ...r });
        console.log(
          `rep ${rep} ${client.label} sign-in N=${n}: frame ${r.frame.toFixed(0)} ms, first tile ${r.first.toFixed(0)} ms, last tile ${r.last.toFixed(0)} ms; load ${await loadAverage()}`,
        );
      }
    }
  }

  const of = (rows, client, n) => rows.filter((r) => r.client === client && r.n === n);
  const perRep = (rows, f) => rows.map(f).filter((x) => x !== undefined && !Number.isNaN(x));
  if (results.grid.length) {
    console.log(
      `\nresponsiveness, ${REPS} runs each (min / median / max of the runs' figures); baseline N=0 of the same client`,
    );
    for (const client of CLIENTS) {
      const base = of(results.grid, client.label, 0);
      const baseKey = median(perRep(base, (r) => percentile(r.keys, 50)));
      const basePss = median(perRep(base, (r) => r.pss));
      const baseCpu = median(perRep(base, (r) => r.cpu));
      console.log(`  ${client.label}`);
      console.log(
        '    N     key p50 ms           key p95 ms             p50 / N=0  renders/msg  handling ms/msg    CPU % core        PSS MiB               +MiB/tile  keeping up',
      );
      for (const n of [0, ...SIZES]) {
        const rows = of(results.grid, client.label, n);
        const s50 = perRep(rows, (r) => percentile(r.startKeys, 50));
        const s95 = perRep(rows, (r) => percentile(r.startKeys, 95));
        const p50 = perRep(rows, (r) => percentile(r.keys, 50));
        const p95 = perRep(rows, (r) => percentile(r.keys, 95));
        const msgs = rows.flatMap((r) => r.messages ?? []);
        const pss = perRep(rows, (r) => r.pss);
        const out = rows.filter((r) => r.gaveOut).map((r) => r.gaveOut);
        console.log(
          `    ${String(n).padEnd(5)} ${spread(s50).padEnd(20)} ${spread(s95).padEnd(20)} ${spread(p50).padEnd(20)} ${spread(p95).padEnd(22)} ${(median(p50) / baseKey).toFixed(2).padEnd(10)} ` +
            `${(msgs.length ? String(median(msgs.map((m) => m.renders))) : '—').padEnd(12)} ${spread(msgs.map((m) => m.ms)).padEnd(18)} ` +
            `${spread(
              perRep(rows, (r) => r.cpu * 100),
              0,
            ).padEnd(17)} ${spread(pss, 0).padEnd(21)} ` +
            `${n ? ((median(pss) - basePss) / n).toFixed(1) : '—'}`.padEnd(10) +
            ` ${rows.map((r) => (r.playing ? `${r.keepingUp}/${n}` : '—')).join(', ')}${out.length ? `  gave out: ${out.join('; ')}` : ''}`,
        );
      }
      console.log(`    (N=0 CPU ${(baseCpu * 100).toFixed(1)} %)`);
    }
  }
  if (results.signin.length) {
    console.log(`\nsign-in click to every tile playing, ${REPS} runs (min / median / max, ms)`);
    for (const n of SIGNIN) {
      const meds = {};
      for (const client of CLIENTS) {
        const rows = of(results.signin, client.label, n);
        meds[client.label] = median(rows.map((r) => r.last));
        console.log(
          `  N=${String(n).padEnd(3)} ${client.label.padEnd(10)} frame ${spread(
            rows.map((r) => r.frame),
            0,
          ).padEnd(18)} first tile ${spread(
            rows.map((r) => r.first),
            0,
          ).padEnd(20)} last tile ${spread(
            rows.map((r) => r.last),
            0,
          )}`,
        );
      }
      if (CLIENTS.length === 2) {
        const [a, b] = CLIENTS.map((c) => meds[c.label]);
        console.log(`        last tile, ${CLIENTS[1].label} / ${CLIENTS[0].label}: ${(b / a).toFixed(2)}x`);
      }
    }
  }
  console.log(`load at end: ${await loadAverage()}`);
} finally {
  await server.stop();
}
