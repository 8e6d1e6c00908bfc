// What playing tiles cost the real client: CPU and memory (PSS) of the client's processes with
// 1, 4, 12 and 24 tiles at "160p", beside ffmpeg decoding as many of the same 160p streams in
// real time, in the same run. Printed as ratios per tile. With --soak <minutes>, then watches
// the client's memory with 24 tiles for that long.
//
//   node bench/tiles/run.mjs [--window <s>] [--soak <minutes>]   (bench/tiles/run.sh builds first)
import { spawn } from 'node:child_process';
import { readFile, readdir, readlink, realpath } from 'node:fs/promises';
import { parseArgs } from 'node:util';

import { startDevserverWhenFree } from '../../tests/support/devserver.mjs';
import { liveMember } from '../../tests/support/liveNetwork.mjs';
import { launchShell, shellBinary } from '../../tests/support/shell.mjs';
import { signIn } from '../../tests/support/signIn.mjs';

const { values: opts } = parseArgs({
  options: { window: { type: 'string', default: '20' }, soak: { type: 'string', default: '0' } },
});
const WINDOW_MS = Number(opts.window) * 1000;
const SOAK_MIN = Number(opts.soak);
const STEPS = [1, 4, 12, 24];
const TICKS_PER_SECOND = 100; // USER_HZ on Linux
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- /proc readings -------------------------------------------------------------------------

async function stat(pid) {
  const text = await readFile(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
}

async function pssKiB(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(/^Pss:\s+(\d+)/m.exec(text)[1]);
}

async function allPids() {
  return (await readdir('/proc')).filter((n) => /^\d+$/.test(n)).map(Number);
}

// The client process (its binary, the HOME the test gave it) and every process under it.
async function clientTree(home) {
  const binary = await realpath(shellBinary());
  const parents = new Map();
  let root = null;
  for (const pid of await allPids()) {
    try {
      parents.set(pid, (await stat(pid)).ppid);
      if (root === null && (await readlink(`/proc/${pid}/exe`)) === binary) {
        const env = await readFile(`/proc/${pid}/environ`, 'utf8');
        if (env.split('\0').includes(`HOME=${home}`)) root = pid;
      }
    } catch {
      // gone, or not ours to read
    }
  }
  if (root === null) throw new Error('client process not found');
  const tree = [root];
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (tree.includes(ppid) && !tree.includes(pid)) (tree.push(pid), (grew = true));
    }
  }
  return tree;
}

async function sumTicks(pids) {
  let total = 0;
  for (const pid of pids)
    total += await stat(pid).then(
      (s) => s.ticks,
      () => 0,
    );
  return total;
}

async function sumPssMiB(pids) {
  let total = 0;
  for (const pid of pids) total += await pssKiB(pid).catch(() => 0);
  return total / 1024;
}

/** Share of one core the processes used over the window, and their PSS at its end. */
async function measure(pidsNow) {
  const before = await sumTicks(await pidsNow());
  const start = Date.now();
  await sleep(WINDOW_MS);
  const pids = await pidsNow();
  const cpu = (await sumTicks(pids)) - before;
  return { core: cpu / TICKS_PER_SECOND / ((Date.now() - start) / 1000), pss: await sumPssMiB(pids) };
}

// ---- the streams ----------------------------------------------------------------------------

// How many tiles there are and how many of them advanced since the last call.
const PLAYING = `const videos = [...document.querySelectorAll('[data-pane="lives"] .mv-card video')];
  window.__last ??= new Map();
  let moving = 0;
  for (const v of videos) {
    if (v.currentTime > (window.__last.get(v) ?? 0) + 0.2) moving += 1;
    window.__last.set(v, v.currentTime);
  }
  return { tiles: videos.length, moving };`;

/** Waits up to 40 s for n tiles that all advance; answers how many did (a small machine may
 * not keep up with many tiles, which is then part of the result). */
async function waitTilesPlaying(app, n) {
  let last = { tiles: 0, moving: 0 };
  for (let i = 0; i < 40; i += 1) {
    await sleep(1000);
    last = await app.executeScript(PLAYING);
    if (last.tiles === n && last.moving === n) break;
  }
  return last.tiles === n ? last.moving : 0;
}

function startFfmpeg(server, slugs) {
  return slugs.map((slug) =>
    spawn(
      'ffmpeg',
      ['-hide_banner', '-loglevel', 'error', '-i', `${server.kickUrl}/hls/${slug}/v0/live.m3u8`, '-f', 'null', '-'],
      {
        stdio: 'ignore',
      },
    ),
  );
}

// ---- run ------------------------------------------------------------------------------------

const server = await startDevserverWhenFree({ seed: true });
let app;
try {
  app = await launchShell();
  // The seeded members' channels would open tiles of their own.
  for (const slug of ['anaplays', 'brunolive', 'carla_gg']) await server.admin('live', slug, 'off');
  await signIn(
    app,
    server.accounts.find((a) => a.email === 'demo@lumora.test'),
  );
  const client = () => clientTree(app.home);

  // Streams for ffmpeg alone: live channels no online member is linked to, so no tile shows them.
  const ffSlugs = Array.from({ length: Math.max(...STEPS) }, (_, i) => `ffdecode${String(i).padStart(2, '0')}`);
  for (const slug of ffSlugs) await server.admin('live', slug, 'on');

  await sleep(3000);
  const idle = await measure(client);
  console.log(
    `client signed in, no tiles: ${(idle.core * 100).toFixed(1)} % of a core, ${idle.pss.toFixed(0)} MiB PSS`,
  );

  const rows = [];
  let tiles = 0;
  for (const n of STEPS) {
    const decoders = startFfmpeg(server, ffSlugs.slice(0, n));
    await sleep(6000);
    const ff = await measure(async () => decoders.map((d) => d.pid));
    for (const d of decoders) d.kill('SIGKILL');

    while (tiles < n) await liveMember(server, `tilebench${String(tiles++).padStart(2, '0')}`);
    const moving = await waitTilesPlaying(app, n);
    await sleep(3000);
    const c = await measure(client);
    rows.push({ n, ff, c });
    console.log(
      `${String(n).padStart(2)} tiles: client +${((c.core - idle.core) * 100).toFixed(1)} % of a core, ` +
        `+${(c.pss - idle.pss).toFixed(0)} MiB PSS; ffmpeg ${(ff.core * 100).toFixed(1)} % of a core` +
        (moving < n ? `  (only ${moving} of ${n} tiles kept up)` : ''),
    );
  }

  console.log('\nper tile (added over no tiles), client vs ffmpeg decoding the same streams:');
  for (const { n, ff, c } of rows) {
    const clientPerTile = (c.core - idle.core) / n;
    const ffPerStream = ff.core / n;
    console.log(
      `  ${String(n).padStart(2)}: CPU ${(clientPerTile * 100).toFixed(2)} % vs ${(ffPerStream * 100).toFixed(2)} % ` +
        `= ${(clientPerTile / ffPerStream).toFixed(2)}x   memory ${((c.pss - idle.pss) / n).toFixed(1)} MiB`,
    );
  }
  console.log('  goals: CPU per tile at most 2x ffmpeg; memory per tile under 15 MB');

  // What drawing the (1×1 px) videos costs: the same 24 tiles behind another tab.
  await app.executeScript(`document.querySelectorAll('.nav button')[2].click()`);
  await sleep(3000);
  const hidden = await measure(client);
  const shown = rows.at(-1).c;
  console.log(
    `\n${rows.at(-1).n} tiles, lives pane shown ${(shown.core * 100).toFixed(1)} % vs behind another tab ` +
      `${(hidden.core * 100).toFixed(1)} % of a core: drawing costs ${((shown.core - hidden.core) * 100).toFixed(1)} %`,
  );
  await app.executeScript(`document.querySelectorAll('.nav button')[0].click()`);

  if (SOAK_MIN > 0) {
    console.log(`\n24 tiles for ${SOAK_MIN} min, client PSS each minute:`);
    const first = await sumPssMiB(await client());
    let last = first;
    for (let m = 1; m <= SOAK_MIN; m += 1) {
      await sleep(60000);
      last = await sumPssMiB(await client());
      let moving;
      try {
        ({ moving } = await app.executeScript(PLAYING));
      } catch (error) {
        console.log(
          `  ${String(m).padStart(3)} min: ${last.toFixed(0)} MiB; the page stopped answering (${error.message})`,
        );
        break;
      }
      console.log(`  ${String(m).padStart(3)} min: ${last.toFixed(0)} MiB, ${moving} tiles advancing`);
    }
    console.log(`  growth ${(((last - first) / first) * 100).toFixed(1)} % (goal: at most 10 %)`);
  }
} finally {
  await app?.quit();
  await server.stop();
}
