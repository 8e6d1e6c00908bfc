// Tiles that join a broadcast around a restart: the live window holds a break whose new
// timestamps are far lower than the old ones (an encoder started again near zero) or far
// higher, just before the segment a player starts on (the window's third) or just after it.
// Each tile must play 8 s of media within 25 s of going live.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { keepHlsLines, liveWindow, playedSoFar, SEEDED_STREAMERS, startPlayMeter } from '../support/liveNetwork.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';
import { until } from '../support/until.mjs';

// The line a tile's player writes when it is rebuilt, before the reason.
const REBUILT = '[hls] rebuilt: ';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const SEEDED = SEEDED_STREAMERS;
const SLUGS = SEEDED.map((m) => m.slug);
const RUNS = Number(process.env.LUMORA_BREAK_RUNS ?? 1);
// The stand-in's runs alternate: the break before an odd run goes lower, before an even one higher.
const goesLower = (run) => run % 2 === 1;

/**
 * Waits until the live window's break of the wanted kind has just moved to come before the
 * window's segment `index` (it stays there for about 2 s, as the window slides every 2 s).
 */
async function waitForBreak(server, lower, index) {
  let was = null;
  return until(
    async () => {
      const w = await liveWindow(server, SLUGS[0]);
      const wanted = w.breaks.find((b) => goesLower(b.run) === lower);
      const at = wanted ? wanted.before : null;
      const fresh = at === index && was === index + 1;
      was = at;
      return fresh && w;
    },
    `a ${lower ? 'lower' : 'higher'} break before the window's segment ${index}`,
    40000,
  );
}

/**
 * Media each tile plays within `limit` ms (a rebuilt tile goes on counting on its new element).
 * Answers when every tile reached `need` seconds, or at the limit.
 */
async function playedWithin(app, need, limit) {
  await startPlayMeter(app);
  const start = Date.now();
  let played;
  do {
    await sleep(500);
    played = { ...Object.fromEntries(SLUGS.map((s) => [s, 0])), ...(await playedSoFar(app)) };
  } while (Date.now() - start < limit && SLUGS.some((s) => played[s] < need));
  return { played, secs: (Date.now() - start) / 1000 };
}

describe('live tiles joining right after a broadcast restarted', () => {
  let server;
  let app;

  before(async () => {
    // A restart every 8 s (4 segments of 2 s) in a 5-segment window.
    server = await startDevserver({ fixedPorts: true, seed: true, breaks: 8 });
    app = await launchShell();
    await signIn(
      app,
      server.accounts.find((a) => a.email === 'demo@lumora.test'),
    );
    await keepHlsLines(app);
  });

  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  for (const lower of [true, false]) {
    const kind = lower ? 'lower' : 'higher';
    test(`3 tiles join across a break to ${kind} timestamps and each plays 8 s within 25 s (${RUNS} runs)`, async () => {
      let passed = 0;
      const failures = [];
      for (let run = 1; run <= RUNS; run += 1) {
        // By turns the break just before the start segment (the window's third) and just after it.
        const w = await waitForBreak(server, lower, run % 2 === 1 ? 2 : 3);
        for (const m of SEEDED) await server.admin('presence', m.email, 'on');
        const { played, secs } = await playedWithin(app, 8, 25000);
        const lines = await app.executeScript('return window.__hlsLines.splice(0)');
        const rebuilt = lines.filter((l) => l.startsWith(REBUILT)).map((l) => l.slice(REBUILT.length));
        const figures = SLUGS.map((s) => `${s} ${played[s].toFixed(1)} s`).join(', ');
        const ok = SLUGS.every((s) => played[s] >= 8);
        console.log(
          `${kind} run ${run}: window from ${w.first}, break before its segment ${w.breaks.map((b) => b.before).join('/')}; ` +
            `${ok ? `all played 8 s after ${secs.toFixed(1)} s` : 'NOT all played 8 s in 25 s'} (${figures}); ` +
            `rebuilt players: ${rebuilt.length} (${rebuilt.join(', ')})`,
        );
        if (ok) passed += 1;
        else failures.push(`run ${run}: ${figures}\n${lines.join('\n')}`);

        for (const m of SEEDED) await server.admin('presence', m.email, 'off');
        await app.waitFor(`return document.querySelectorAll('[data-pane="lives"] .mv-card').length === 0`, {
          timeout: 20000,
        });
      }
      console.log(`${kind}: ${passed}/${RUNS} runs in a row with every tile playing 8 s within 25 s`);
      assert.deepEqual(failures, []);
    });
  }
});
