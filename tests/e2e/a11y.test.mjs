// Every screen of the real client checked by axe-core in the shell's web engine: sign-in,
// a refused sign-in and registration, the lives pane with playing tiles (also at the window's
// narrowest; at twelve columns, 1366 and 1920 px wide, names stay readable and overlay texts
// stay in their boxes), the Tradeloop board on each tab and its dialog, the profile with the
// password form's messages. No violation of impact serious or critical may remain; the counts
// of every impact are written beside the screenshots (a11y-webkit.json) for comparison.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { axeInShell, blocking, tally } from '../support/axe.mjs';
import { startDevserver } from '../support/devserver.mjs';
import { click, fill } from '../support/pageInput.mjs';
import { launchShell } from '../support/shell.mjs';
import { shown } from '../support/waits.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');

// Every state checked, with what axe found (written out after the run). Each state is a test
// of its own inside the step that reaches it, so one run names every state that fails.
const found = [];
async function check(t, app, state) {
  const violations = await axeInShell(app);
  const entry = { state, counts: tally(violations), blocking: blocking(violations), violations };
  found.push(entry);
  await t.test(`${state}: no serious or critical violation`, () => {
    assert.deepEqual(entry.blocking, []);
  });
}

describe('every screen in the shell', () => {
  let server;
  let app;
  before(async () => {
    await mkdir(outDir, { recursive: true });
    server = await startDevserver({ fixedPorts: true, seed: true });
    for (const email of ['ana@lumora.test', 'bruno@lumora.test']) await server.admin('presence', email, 'on');
    app = await launchShell();
  });
  after(async () => {
    await app?.quit();
    await server?.stop();
    await writeFile(path.join(outDir, 'a11y-webkit.json'), JSON.stringify(found, null, 2));
    for (const { state, counts } of found) console.log(`axe webkit ${state}: ${JSON.stringify(counts)}`);
  });

  test('sign-in, a refused sign-in and registration', { timeout: 120000 }, async (t) => {
    await shown(app, '#auth-email');
    await check(t, app, 'sign-in');
    await fill(app, '#auth-email', 'nobody@example.test');
    await fill(app, '#auth-password', 'wrong-password');
    await click(app, 'form button[type=submit]');
    await app.waitFor(`return document.querySelector('.err').textContent !== ''`, { timeout: 20000 });
    await check(t, app, 'sign-in refused');
    await click(app, '.switch a');
    await shown(app, '#auth-name');
    await check(t, app, 'registration');
    await click(app, '.switch a');
  });

  test('the lives pane with playing tiles, also at the narrowest window', { timeout: 120000 }, async (t) => {
    const demo = server.accounts[0];
    await fill(app, '#auth-email', demo.email);
    await fill(app, '#auth-password', demo.password);
    await click(app, 'form button[type=submit]');
    await shown(app, '[data-pane=lives] .mv-card video');
    await shown(app, '.kick-card .card-head + *:not(.loading-center)');
    await check(t, app, 'lives');
    const { width, height } = await app.windowRect();
    await app.setWindowRect({ width: 880, height });
    await app.waitFor('return window.innerWidth <= 900');
    await check(t, app, 'lives at 880 px');
    assert.equal(
      await app.executeScript('return document.documentElement.scrollWidth <= window.innerWidth'),
      true,
      'nothing sticks out sideways',
    );
    await app.screenshot(path.join(outDir, 'shell-header-narrow.png'));
    await app.setWindowRect({ width, height });
  });

  test(
    'twelve columns at 1366 and 1920 px: names readable, overlay text inside its box',
    { timeout: 120000 },
    async () => {
      const { width, height } = await app.windowRect();
      await click(app, '.mv-controls [role=group][aria-labelledby=mv-columns-label] button:last-of-type');
      await app.waitFor(`return document.querySelector('.mv-grid').style.gridTemplateColumns.startsWith('repeat(12')`);
      for (const windowWidth of [1366, 1920]) {
        await app.setWindowRect({ width: windowWidth, height });
        await app.waitFor(`return Math.abs(window.outerWidth - ${windowWidth}) < 40`);
        const tiles =
          await app.executeScript(`return [...document.querySelectorAll('[data-pane=lives] .mv-card')].map((card) => {
        const box = card.querySelector('.mv-player').getBoundingClientRect();
        const text = card.querySelector('.bg-text').getBoundingClientRect();
        const name = card.querySelector('.mv-name');
        return {
          tile: Math.round(box.width),
          inside: text.left >= box.left && text.right <= box.right && text.top >= box.top && text.bottom <= box.bottom,
          name: Math.round(name.getBoundingClientRect().width),
          cut: name.scrollWidth > name.clientWidth || name.scrollHeight > name.clientHeight + 1,
        };
      })`);
        await app.screenshot(path.join(outDir, `shell-12-columns-${windowWidth}.png`));
        assert.ok(tiles.length > 0);
        for (const tile of tiles) {
          assert.ok(tile.inside, `overlay text outside its box at ${windowWidth} px: ${JSON.stringify(tiles)}`);
          assert.ok(
            tile.name >= 0.6 * (tile.tile - 16),
            `name squeezed at ${windowWidth} px: ${JSON.stringify(tiles)}`,
          );
        }
      }
      await app.setWindowRect({ width, height });
      await click(app, '.mv-controls [role=group][aria-labelledby=mv-columns-label] button:nth-of-type(3)');
    },
  );

  test('the Tradeloop board on every tab, and its dialog', { timeout: 120000 }, async (t) => {
    await click(app, '.nav button[data-tab=swap]');
    await shown(app, '[data-pane=swap] .swap-grid .swap-card');
    await check(t, app, 'tradeloop browse');
    for (const tab of ['active', 'history', 'disputes']) {
      await click(app, `[data-pane=swap] .tabs button[data-tab=${tab}]`);
      await shown(app, `[data-pane=swap] .tabs button.on[data-tab=${tab}]`);
      await check(t, app, `tradeloop ${tab}`);
    }
    await click(app, '[data-pane=swap] .tabs button[data-tab=browse]');
    await shown(app, '[data-pane=swap] .swap-grid .swap-card');
    // Ana already has a swap in progress with the demo member, so the server refuses.
    await app.executeScript(`[...document.querySelectorAll('[data-pane=swap] .swap-card')]
      .find((c) => c.textContent.includes('Ana Ribeiro')).querySelector('button.btn-ico').click();`);
    await shown(app, '.modal');
    await check(t, app, 'propose dialog');
    await click(app, '.modal-actions button:not(.ghost)');
    await shown(app, '.modal .err');
    await check(t, app, 'propose dialog refused');
    await click(app, '.modal-actions button.ghost');
  });

  test('the profile with the password hint and the result', { timeout: 120000 }, async (t) => {
    await click(app, '.nav button[data-tab=profile]');
    await shown(app, '.stat-cards');
    await check(t, app, 'profile');
    await fill(app, '#pw-current', 'not-the-password');
    await fill(app, '#pw-next', 'secret12');
    await fill(app, '#pw-confirmation', 'secret1');
    await check(t, app, 'profile password hint');
    await fill(app, '#pw-confirmation', 'secret12');
    await click(app, '.pw-row button');
    await shown(app, '.pw-result');
    await check(t, app, 'profile password refused');
  });
});
