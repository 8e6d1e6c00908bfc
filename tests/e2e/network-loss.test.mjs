// A network that goes away without a word (every packet to and from the club server and the
// Kick stand-in dropped, both ways) in the real client: the header turns offline and the
// network card to connecting while it lasts, and both come back by themselves after it. The cut
// lasts 36 s: a feed gives up 30 s after the last byte it heard, so a shorter cut could end
// just before that, and the stream it held would simply carry on.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { FIXED_CLUB_PORT, FIXED_KICK_PORT, startDevserver } from '../support/devserver.mjs';
import { dropPorts, insideNetns, runInNetns } from '../support/netns.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';
import { until } from '../support/until.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const CUT_MS = 36000;

const STATE = `return {
  header: document.querySelector('.hdr-status')?.dataset.status,
  card: !!document.querySelector('.net-card .status-chip.ok'),
}`;

// Notes each change of the two indicators with the page's clock (the same clock as the test's),
// so the figures do not depend on how often the test asks.
const WATCH = `const state = () => ({
  header: document.querySelector('.hdr-status')?.dataset.status,
  card: !!document.querySelector('.net-card .status-chip.ok'),
});
window.__net = [{ at: Date.now(), ...state() }];
new MutationObserver(() => {
  const s = state();
  const last = window.__net[window.__net.length - 1];
  if (s.header !== last.header || s.card !== last.card) window.__net.push({ at: Date.now(), ...s });
}).observe(document.body, { subtree: true, childList: true, attributes: true });`;

/** Seconds from `from` until the noted state first passes `test` (0 when it did already), or null. */
const firstAfter = (log, from, test) => {
  const then = log.filter((e) => e.at <= from).at(-1);
  if (then && test(then)) return 0;
  const hit = log.find((e) => e.at > from && test(e));
  return hit ? (hit.at - from) / 1000 : null;
};

if (!insideNetns()) {
  runInNetns(import.meta.url, 'a silent network loss shows offline and connecting, and both come back');
} else {
  describe('a silent network loss', () => {
    let server;
    let app;
    before(async () => {
      server = await startDevserver({ fixedPorts: true, seed: true });
      app = await launchShell();
      await signIn(
        app,
        server.accounts.find((a) => a.email === 'demo@lumora.test'),
      );
    });
    after(async () => {
      await app?.quit();
      await server?.stop();
    });

    test(
      'header offline within 10 s, card connecting within 35 s, both back within 10 s',
      { timeout: 180000 },
      async () => {
        await until(
          async () => {
            const s = await app.executeScript(STATE);
            return s.header === 'ok' && s.card;
          },
          'online and connected before the cut',
          30000,
        );

        await app.executeScript(WATCH);
        const cut = await dropPorts([FIXED_CLUB_PORT, FIXED_KICK_PORT]);
        // Taken once the rules are in: the cut began a little earlier, so the figures err short of
        // the truth by the time nft takes, never long.
        const cutAt = Date.now();
        try {
          await sleep(CUT_MS);
        } finally {
          await cut.restore();
        }
        const backAt = Date.now();
        await until(
          async () => {
            const s = await app.executeScript(STATE);
            return s.header === 'ok' && s.card;
          },
          'online and connected after the return',
          30000,
        );
        const log = await app.executeScript('return window.__net');
        const during = log.filter((e) => e.at >= cutAt && e.at < backAt);
        const offlineAt = firstAfter(log, cutAt, (e) => e.header === 'error');
        const connectingAt = firstAfter(log, cutAt, (e) => !e.card);
        const onlineAt = firstAfter(log, backAt, (e) => e.header === 'ok');
        const connectedAt = firstAfter(log, backAt, (e) => e.card);
        console.log(
          `network cut for ${CUT_MS / 1000} s: header offline after ${offlineAt} s, card connecting after ` +
            `${connectingAt} s; after the return: header online after ${onlineAt} s, card connected after ` +
            `${connectedAt} s; changes noted: ${JSON.stringify(log.map((e) => ({ ...e, at: (e.at - cutAt) / 1000 })))}`,
        );
        // Two beat periods: the first beat after the cut goes unanswered, the next one due finds
        // it so. Half a second covers the page's timers running late on a loaded machine.
        assert.ok(offlineAt !== null && offlineAt <= 10.5, `header offline after ${offlineAt} s`);
        assert.ok(connectingAt !== null && connectingAt <= 35, `card connecting after ${connectingAt} s`);
        // Once shown, they stay so while the network is gone.
        const offlineSince = cutAt + offlineAt * 1000;
        const connectingSince = cutAt + connectingAt * 1000;
        assert.ok(
          during.every((e) => e.at < offlineSince || e.header === 'error'),
          'offline held through the cut',
        );
        assert.ok(
          during.every((e) => e.at < connectingSince || !e.card),
          'connecting held through the cut',
        );
        assert.ok(onlineAt !== null && onlineAt <= 10, `header online again after ${onlineAt} s`);
        assert.ok(connectedAt !== null && connectedAt <= 10, `card connected again after ${connectedAt} s`);
      },
    );
  });
}
