// The Tradeloop board in the real client: the seeded member's lists with their pills and the
// buttons of each status and role, an action answered through the Swap feed, and the board's
// look in the shell's web engine.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shotDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');

// Each card of the shown list: the other member's name, the status class and the actions.
const CARDS = `return [...document.querySelectorAll('[data-pane=swap] .swap-main .swap-card')].map((c) => [
  c.querySelector('.swap-name').textContent,
  c.querySelector('.badge').className,
  [...c.querySelectorAll('.swap-actions button')].map((b) => b.dataset.action).join(' '),
]);`;
const pill = (tab) =>
  `return document.querySelector('[data-pane=swap] .tabs button[data-tab=${tab}] .pill')?.textContent ?? ''`;
const shoot = (app, name) => app.screenshot(path.join(shotDir, `${name}.png`));

const openTab = (tab) => `document.querySelector('[data-pane=swap] .tabs button[data-tab=${tab}]').click();`;

describe('Tradeloop board in the shell', () => {
  let server;
  let app;
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test(
    'shows the seeded lists by status and role, and follows an accept through the feed',
    { timeout: 180000 },
    async () => {
      server = await startDevserver({ fixedPorts: true, seed: true });
      await mkdir(shotDir, { recursive: true });
      app = await launchShell();
      await signIn(app, server.accounts[0]);

      // The board was created at sign-in, hidden: its browse list and Swap feed are already there.
      await app.waitFor(`return document.querySelectorAll('[data-pane=swap] .swap-main .swap-card').length >= 4`, {
        timeout: 20000,
      });
      await app.waitFor(pill('active'), { timeout: 20000 });
      assert.equal(await app.executeScript(pill('active')), '3');
      assert.equal(await app.executeScript(pill('disputes')), '1');
      assert.equal(await app.executeScript(pill('history')), '');

      await app.executeScript(`[...document.querySelectorAll('.nav button')][1].click();`);
      await shoot(app, 'shell-tradeloop-browse');
      await app.executeScript(openTab('active'));
      assert.deepEqual(
        (await app.executeScript(CARDS)).sort(),
        [
          ['Ana Ribeiro', 'badge st-pending', 'cancel'],
          ['Bruno Costa', 'badge st-accepted', 'confirm cancel dispute'],
          ['Carla Mendes', 'badge st-pending', 'accept decline'],
        ].sort(),
      );
      await shoot(app, 'shell-tradeloop-active');

      await app.executeScript(`[...document.querySelectorAll('[data-pane=swap] .swap-card')]
      .find((c) => c.textContent.includes('Carla Mendes'))
      .querySelector('[data-action=accept]').click();`);
      await app.waitFor(
        `return [...document.querySelectorAll('[data-pane=swap] .swap-card')]
        .some((c) => c.textContent.includes('Carla Mendes') && c.querySelector('.badge.st-accepted'))`,
        { timeout: 20000 },
      );

      await app.executeScript(openTab('history'));
      assert.deepEqual((await app.executeScript(CARDS)).map(([, status, actions]) => [status, actions]).sort(), [
        ['badge st-cancelled', ''],
        ['badge st-completed', ''],
        ['badge st-declined', ''],
      ]);
      await app.executeScript(openTab('disputes'));
      assert.deepEqual(await app.executeScript(CARDS), [['Carla Mendes', 'badge st-disputed', '']]);
      await shoot(app, 'shell-tradeloop-disputes');
    },
  );
});
