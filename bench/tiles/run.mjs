// What playing tiles cost the real client: CPU and memory (PSS) of the client's processes (and
// of its sound server) with a growing number of tiles at "160p", beside two baselines measured
// in the same run on the same streams: ffmpeg decoding them in real time, and Debian's Chromium
// playing them with hls.js in hidden 1×1 px players with the tile's settings. Printed per added
// tile (first step → last step), as ratios. With --soak <minutes>, then watches 12 tiles for
// that long: memory each minute, tiles advancing, pages brought back.
//
//   node bench/tiles/run.mjs [--window <s>] [--steps 1,12] [--env NAME=VALUE]... [--no-chromium]
//                            [--breakdown]
//                            [--soak <minutes>] [--profile <s>] [--breaks <s>]
//                            [--token-lifetime <s>] [--variant-lifetime <s>]
//                            (bench/tiles/run.sh builds first)
//
// --env sets a variable for the client (a WebKit or GStreamer switch to try as a lever).
// --variant "NAME=VALUE ..." (repeatable) then measures the client again with each of these
// environments, against the same ffmpeg and Chromium figures: levers side by side in one run.
// --client label=path/to/lumora (repeatable) does the same with another build's client (for
// example before and after a change).
// --breakdown prints what each added tile holds: the client's memory by process and by kind of
// mapping, and its threads (bench/support/smaps.mjs).
// --profile <s> samples the client's processes with perf for that long at the last step and
// prints where the time went, by library and by function. --breaks <s> has every broadcast
// restart about that often (the dev server's --breaks: far lower and far higher timestamps
// by turns), so that a soak shows tiles playing on through breaks. --token-lifetime and
// --variant-lifetime set how long the stand-in's playback tokens last (its defaults otherwise:
// 600 s and 3600 s), so that a soak shows tiles getting fresh addresses as theirs expire. A
// soak prints the client's PSS growth from minute 10 (from the first third of a shorter soak)
// with the number of players rebuilt and addresses refused.
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { CHROMIUM_FLAGS } from '../../tests/support/chromium.mjs';
import { startDevserverWhenFree } from '../../tests/support/devserver.mjs';
import { keepHlsLines, liveMember, masterRequests, segmentRequests } from '../../tests/support/liveNetwork.mjs';
import { launchShell, shellBinary } from '../../tests/support/shell.mjs';
import { signIn } from '../../tests/support/signIn.mjs';
import { memoryBreakdown, printBreakdownPerTile } from '../support/smaps.mjs';
import { allPids, clientRoot, stat, sumPssMiB, sumTicks, TICKS_PER_SECOND, treeOf } from '../support/procs.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values: opts } = parseArgs({
  options: {
    window: { type: 'string', default: '20' },
    steps: { type: 'string', default: '1,4,12' },
    env: { type: 'string', multiple: true, default: [] },
    variant: { type: 'string', multiple: true, default: [] },
    client: { type: 'string', multiple: true, default: [] },
    'no-chromium': { type: 'boolean', default: false },
    breakdown: { type: 'boolean', default: false },
    soak: { type: 'string', default: '0' },
    profile: { type: 'string', default: '0' },
    breaks: { type: 'string', default: '0' },
    'token-lifetime': { type: 'string' },
    'variant-lifetime': { type: 'string' },
  },
});
const WINDOW_MS = Number(opts.window) * 1000;
const STEPS = opts.steps.split(',').map(Number);
const SOAK_MIN = Number(opts.soak);
const SOAK_TILES = 12;
const envOf = (list) =>
  Object.fromEntries(list.map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]));
const CLIENT_ENV = envOf(opts.env);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- /proc readings -------------------------------------------------------------------------

// The memory a side made itself (anonymous and shared memory), without its pages of libraries
// and files: those shares move with every other program on the machine that maps them.
const MADE_FIELDS = ['Pss_Anon', 'Pss_Shmem'];

/** Share of one core each group of processes used over the window, and its PSS (all of it, and
 * what it made) at the end. */
async function measure(groups) {
  const names = Object.keys(groups);
  const before = {};
  for (const name of names) before[name] = await sumTicks(await groups[name]());
  const start = Date.now();
  await sleep(WINDOW_MS);
  const secs = (Date.now() - start) / 1000;
  const out = {};
  for (const name of names) {
    const pids = await groups[name]();
    out[name] = {
      core: ((await sumTicks(pids)) - before[name]) / TICKS_PER_SECOND / secs,
      pss: await sumPssMiB(pids),
      made: await sumPssMiB(pids, MADE_FIELDS),
    };
  }
  return out;
}

// ---- the sides ------------------------------------------------------------------------------

// How many tiles there are and how many of them advanced since the last call.
// A weak map: the measurement must not keep the elements of rebuilt players alive.
const PLAYING = `const videos = [...document.querySelectorAll(arguments[0])];
  window.__last ??= new WeakMap();
  let moving = 0;
  for (const v of videos) {
    if (v.currentTime > (window.__last.get(v) ?? 0) + 0.2) moving += 1;
    window.__last.set(v, v.currentTime);
  }
  return { tiles: videos.length, moving };`;
const TILE_VIDEOS = '[data-pane="lives"] .mv-card video';

/** Waits up to 40 s for n players that all advance; answers how many did (a small machine may
 * not keep up with many, which is then part of the result). */
async function waitPlaying(count, n) {
  let last = { tiles: 0, moving: 0 };
  for (let i = 0; i < 40; i += 1) {
    await sleep(1000);
    // A page being brought back by the shell answers nothing for a moment.
    last = await count().catch(() => last);
    if (last.tiles === n && last.moving === n) break;
  }
  return last.tiles === n ? last.moving : 0;
}

function startFfmpeg(server, slugs) {
  return slugs.map((slug) =>
    spawn(
      'ffmpeg',
      ['-hide_banner', '-loglevel', 'error', '-i', `${server.kickUrl}/hls/${slug}/v0/live.m3u8`, '-f', 'null', '-'],
      { stdio: 'ignore' },
    ),
  );
}

// Chromium: one page of hidden hls.js players with the tile's settings (level 0 locked, 8 s
// forward buffer, no back buffer, muted, 1×1 px, opacity 0), from a tiny local server.
const CHROMIUM_PAGE = `<!doctype html><meta charset="utf-8"><body><script src="/hls.js"></script><script>
window.addPlayer = (url) => {
  const v = document.createElement('video');
  Object.assign(v, { autoplay: true, muted: true, playsInline: true });
  v.style.cssText = 'position:absolute;top:0;left:0;width:1px;height:1px;opacity:0;pointer-events:none';
  document.body.append(v);
  const hls = new Hls({ startLevel: 0, capLevelToPlayerSize: false, maxBufferLength: 8, maxMaxBufferLength: 8, backBufferLength: 0,
    maxBufferHole: 0.5, nudgeOffset: 0.2, nudgeMaxRetry: 10 });
  hls.on(Hls.Events.MANIFEST_PARSED, () => { hls.currentLevel = 0; hls.autoLevelCapping = 0; v.play().catch(() => {}); });
  hls.loadSource(url);
  hls.attachMedia(v);
};
</script>`;

// Chromium passes unknown switches on: its browser process is the one that carries this mark
// under a parent that does not.
const MARKER = `--lumora-tiles-bench=${process.pid}`;

async function chromiumRoot() {
  const marked = new Set();
  const parent = new Map();
  for (const pid of await allPids()) {
    try {
      if ((await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').includes(MARKER)) marked.add(pid);
      parent.set(pid, (await stat(pid)).ppid);
    } catch {
      // gone
    }
  }
  const root = [...marked].find((pid) => !marked.has(parent.get(pid)));
  if (!root) throw new Error('chromium process not found');
  return root;
}

async function startChromium() {
  const hlsJs = await readFile(path.join(repoRoot, 'ui/node_modules/hls.js/dist/hls.min.js'));
  const site = createServer((req, res) => {
    const js = req.url === '/hls.js';
    res.writeHead(200, { 'Content-Type': js ? 'text/javascript' : 'text/html; charset=utf-8' });
    res.end(js ? hlsJs : CHROMIUM_PAGE);
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  const { chromium } = createRequire(path.join(repoRoot, 'ui/package.json'))('playwright-core');
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_FLAGS, '--autoplay-policy=no-user-gesture-required', MARKER],
  });
  const page = await (await browser.newContext({ ignoreHTTPSErrors: true })).newPage();
  await page.goto(`http://127.0.0.1:${site.address().port}/`);
  return {
    pid: await chromiumRoot(),
    addPlayer: (url) => page.evaluate((u) => window.addPlayer(u), url),
    count: () => page.evaluate(new Function(PLAYING.replace('arguments[0]', "'video'"))),
    async close() {
      await browser.close();
      await new Promise((resolve) => site.close(resolve));
    },
  };
}

/** perf's samples of `pids` over `seconds`: the shares by library, then by function. */
async function profile(pids, seconds) {
  const data = path.join(repoRoot, 'build', 'tiles-profile.data');
  const run = (args) =>
    new Promise((resolve, reject) => {
      const child = spawn('perf', args, { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      child.stdout.on('data', (d) => (out += d));
      child.stderr.on('data', () => undefined);
      child.on('error', reject);
      child.on('close', () => resolve(out));
    });
  await run(['record', '-F', '499', '-g', '-o', data, '-p', pids.join(','), '--', 'sleep', String(seconds)]);
  const top = (text, n) =>
    text
      .split('\n')
      .filter((l) => /^\s+\d/.test(l))
      .slice(0, n)
      .join('\n');
  const common = ['report', '-i', data, '--stdio', '--no-children', '--percent-limit', '1'];
  console.log(`\nprofile of the client, ${seconds} s, by library:`);
  console.log(top(await run([...common, '--sort', 'dso']), 20));
  console.log('by function:');
  console.log(top(await run([...common, '--sort', 'dso,sym', '-g', 'none']), 30));
}

// ---- run ------------------------------------------------------------------------------------

const recoveries = (app) => (app.driverLog().match(/its page is loaded anew/g) ?? []).length;
const pct = (x) => `${(x * 100).toFixed(2)} %`;
const lifetime = (name) => (opts[name] === undefined ? undefined : Number(opts[name]));
const server = await startDevserverWhenFree({
  seed: true,
  breaks: Number(opts.breaks),
  tokenLifetime: lifetime('token-lifetime'),
  variantLifetime: lifetime('variant-lifetime'),
});
let app;
let chrome;
try {
  app = await launchShell({ env: CLIENT_ENV });
  // The seeded members' channels would open tiles of their own.
  for (const slug of ['anaplays', 'brunolive', 'carla_gg']) await server.admin('live', slug, 'off');
  await signIn(
    app,
    server.accounts.find((a) => a.email === 'demo@lumora.test'),
  );
  const clientPid = await clientRoot(shellBinary(), app.home);
  const sides = {
    client: () => treeOf(clientPid),
    sound: async () => [app.audioPid],
  };
  if (!opts['no-chromium']) {
    chrome = await startChromium();
    sides.chromium = () => treeOf(chrome.pid);
  }
  if (Object.keys(CLIENT_ENV).length) console.log(`client environment: ${opts.env.join(' ')}`);

  // Streams for ffmpeg and Chromium: live channels no online member is linked to, so no tile
  // shows them. Tile slugs have an even length: the feed carries their address.
  const maxN = Math.max(...STEPS, SOAK_MIN > 0 ? SOAK_TILES : 0);
  const sideSlugs = Array.from({ length: maxN }, (_, i) => `side${String(i).padStart(2, '0')}`);
  for (const slug of sideSlugs) await server.admin('live', slug, 'on');

  const rows = [];
  let tiles = 0;
  let players = 0;
  for (const n of STEPS) {
    const decoders = startFfmpeg(server, sideSlugs.slice(0, n));
    await sleep(6000);
    const ff = (await measure({ ffmpeg: async () => decoders.map((d) => d.pid) })).ffmpeg;
    for (const d of decoders) d.kill('SIGKILL');

    while (players < n && chrome) await chrome.addPlayer(`${server.kickUrl}/hls/${sideSlugs[players++]}/master.m3u8`);
    while (tiles < n) await liveMember(server, `tile${String(tiles++).padStart(2, '0')}`);
    const movingClient = await waitPlaying(() => app.executeScript(PLAYING, TILE_VIDEOS), n);
    const movingChrome = chrome ? await waitPlaying(chrome.count, n) : n;
    await sleep(3000);
    const m = await measure(sides);
    rows.push({ n, ff, ...m, parts: opts.breakdown ? await memoryBreakdown(await sides.client()) : null });
    const late = [
      movingClient < n ? `client ${movingClient}/${n} advancing` : '',
      movingChrome < n ? `chromium ${movingChrome}/${n}` : '',
    ]
      .filter(Boolean)
      .join(', ');
    console.log(
      `${String(n).padStart(2)} tiles: client ${pct(m.client.core)} ${m.client.pss.toFixed(0)} MiB, sound server ${pct(m.sound.core)}` +
        (chrome ? `; chromium ${pct(m.chromium.core)} ${m.chromium.pss.toFixed(0)} MiB` : '') +
        `; ffmpeg ${pct(ff.core)}${late ? `  (${late})` : ''}${recoveries(app) ? `  [pages brought back so far: ${recoveries(app)}]` : ''}`,
    );
  }

  const summary = (label, clientRows) => {
    if (rows.length < 2) return;
    const a = rows[0];
    const b = rows.at(-1);
    const ca = clientRows[0];
    const cb = clientRows.at(-1);
    const added = b.n - a.n;
    const per = (x, y, side) => ({
      core: (y[side].core - x[side].core) / added,
      pss: (y[side].pss - x[side].pss) / added,
      made: (y[side].made - x[side].made) / added,
    });
    const ff = (b.ff.core - a.ff.core) / added;
    const client = per(ca, cb, 'client');
    const sound = per(ca, cb, 'sound');
    console.log(`\nper added tile, ${a.n} → ${b.n} (CPU % of a core, PSS)${label ? `, client with ${label}` : ''}:`);
    console.log(`  ffmpeg     ${pct(ff)}`);
    const ratios = [`CPU ${(client.core / ff).toFixed(2)}x ffmpeg`];
    if (a.chromium) {
      const c = per(a, b, 'chromium');
      console.log(`  chromium   ${pct(c.core)}  ${c.pss.toFixed(1)} MiB  (made: ${c.made.toFixed(1)} MiB)`);
      ratios.push(
        `${(client.core / c.core).toFixed(2)}x chromium`,
        `memory ${(client.pss / c.pss).toFixed(2)}x chromium (made: ${(client.made / c.made).toFixed(2)}x)`,
      );
    }
    console.log(
      `  client     ${pct(client.core)}  ${client.pss.toFixed(1)} MiB  (made: ${client.made.toFixed(1)} MiB)   (+ sound server ${pct(sound.core)})`,
    );
    console.log(`  client: ${ratios.join(', ')}   (goals: CPU at most 2x ffmpeg, memory at most 1x chromium)`);
    if (ca.parts && cb.parts) printBreakdownPerTile(ca.parts, cb.parts, added);
  };
  summary(opts.env.join(' '), rows);
  if (Number(opts.profile) > 0) await profile(await treeOf(clientPid), Number(opts.profile));

  // The same steps again for each variant: a new client with its environment; the tiles of
  // a step are the first n members' channels, live.
  const others = [
    ...opts.variant.map((variant) => ({ label: variant || 'no switches', variant, binary: shellBinary() })),
    ...opts.client.map((kv) => ({
      label: kv.slice(0, kv.indexOf('=')),
      variant: '',
      binary: path.resolve(repoRoot, kv.slice(kv.indexOf('=') + 1)),
    })),
  ];
  if (others.length && chrome) {
    await chrome.close();
    chrome = undefined;
  }
  for (const { label, variant, binary } of others) {
    await app.quit();
    app = await launchShell({ env: envOf(variant.split(' ').filter(Boolean)), binary });
    await signIn(
      app,
      server.accounts.find((a) => a.email === 'demo@lumora.test'),
    );
    const pid = await clientRoot(binary, app.home);
    const groups = { client: () => treeOf(pid), sound: async () => [app.audioPid] };
    const variantRows = [];
    for (const n of STEPS) {
      for (let t = 0; t < tiles; t += 1)
        await server.admin('live', `tile${String(t).padStart(2, '0')}`, t < n ? 'on' : 'off');
      const moving = await waitPlaying(() => app.executeScript(PLAYING, TILE_VIDEOS), n);
      await sleep(3000);
      const m = await measure(groups);
      variantRows.push({ n, ...m, parts: opts.breakdown ? await memoryBreakdown(await groups.client()) : null });
      console.log(
        `${String(n).padStart(2)} tiles, ${label}: client ${pct(m.client.core)} ${m.client.pss.toFixed(0)} MiB, sound server ${pct(m.sound.core)}` +
          `${moving < n ? `  (client ${moving}/${n} advancing)` : ''}${recoveries(app) ? `  [pages brought back: ${recoveries(app)}]` : ''}`,
      );
    }
    summary(label, variantRows);
  }

  if (SOAK_MIN > 0) {
    if (chrome) await chrome.close();
    chrome = undefined;
    while (tiles < SOAK_TILES) await liveMember(server, `tile${String(tiles++).padStart(2, '0')}`);
    for (let t = tiles - 1; t >= SOAK_TILES; t -= 1)
      await server.admin('live', `tile${String(t).padStart(2, '0')}`, 'off');
    console.log(`\n${SOAK_TILES} tiles for ${SOAK_MIN} min: client PSS, tiles advancing, pages brought back:`);
    // Seen from the server, so that it holds across a page the shell brought back (the driver
    // loses its session with the page): a tile plays when its channel's segments keep coming.
    const soakSlugs = Array.from({ length: SOAK_TILES }, (_, i) => `tile${String(i).padStart(2, '0')}`);
    const pss = [];
    // Rebuilds and refusals counted from the page's log lines, kept across pages brought back
    // only as far as the page lived (a page loaded anew starts its count at 0).
    const counts = { rebuilt: 0, refused: 0 };
    const countLines = async () => {
      try {
        const lines = await app.executeScript('return window.__hlsLines ? window.__hlsLines.splice(0) : null');
        if (lines === null) await keepHlsLines(app);
        for (const l of lines ?? []) {
          if (l.startsWith('[hls] rebuilt: ')) counts.rebuilt += 1;
          if (l.startsWith('[hls] address refused: ')) counts.refused += 1;
        }
      } catch {
        // the page is being brought back
      }
    };
    await keepHlsLines(app);
    let stuck = 0;
    // Players started, seen from the server (each asks for its master once), so that the
    // count holds across a page brought back.
    const mastersAtStart = await masterRequests(server);
    const playersStarted = async () => {
      const now = await masterRequests(server);
      return soakSlugs.reduce((n, slug) => n + (now[slug] ?? 0) - (mastersAtStart[slug] ?? 0), 0);
    };
    let segments = await segmentRequests(server);
    for (let m = 1; m <= SOAK_MIN; m += 1) {
      await sleep(60000);
      const now = await sumPssMiB(await treeOf(clientPid));
      pss.push(now);
      const next = await segmentRequests(server);
      // A minute of a 2-s segment stream is 30 segments; a tile that keeps up fetches ~30.
      const fetched = soakSlugs.map((slug) => (next[slug] ?? 0) - (segments[slug] ?? 0));
      segments = next;
      const advancing = fetched.filter((n) => n >= 20).length;
      const idle = fetched.filter((n) => n === 0).length;
      if (m === SOAK_MIN) stuck = idle;
      await countLines();
      console.log(
        `  ${String(m).padStart(3)} min: ${now.toFixed(0)} MiB, ${advancing}/${SOAK_TILES} tiles fetching ` +
          `(segments this minute ${Math.min(...fetched)}–${Math.max(...fetched)}, ${idle} fetching none), ` +
          `${recoveries(app)} pages brought back, ${await playersStarted()} players started ` +
          `(the page's log: ${counts.rebuilt} rebuilt, ${counts.refused} addresses refused)`,
      );
    }
    for (const line of app.driverLog().match(/^Lumora: the web process.*$/gm) ?? []) console.log(`  ${line}`);
    const fromMinute = Math.min(10, Math.max(1, Math.floor(SOAK_MIN / 3)));
    const from = pss[fromMinute - 1];
    console.log(
      `  growth from minute ${fromMinute}: ${(((pss.at(-1) - from) / from) * 100).toFixed(1)} % ` +
        `(${(((pss.at(-1) - from) / (SOAK_MIN - fromMinute)) * 60).toFixed(0)} MiB/h; goal: under 10 %), ` +
        `${await playersStarted()} players started (rebuilds and new addresses), ${stuck} tiles fetching nothing in the last minute`,
    );
    if (recoveries(app) > 0)
      console.log('  (a page was brought back during the soak: its memory started again from a fresh page)');
  }
} finally {
  await chrome?.close();
  await app?.quit();
  await server.stop();
}
