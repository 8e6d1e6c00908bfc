// The real client used by keyboard alone, through WebDriver key actions (no pointer event, no
// script touching the page): sign in, change the language, link and unlink the Kick card (focus
// follows its new button), change the quality, visit each tab and the Tradeloop board's tabs,
// propose a swap with Enter in a field, open the dialog again and leave it with Escape, change
// the password. Where focus is is asserted at every step. Screenshots show the focus ring on a
// field, a button and a switch, and the dialog.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startDevserver } from '../support/devserver.mjs';
import { focused, press, tabTo, type } from '../support/keyboard.mjs';
import { launchShell } from '../support/shell.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shotDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');
const shoot = (app, name) => app.screenshot(path.join(shotDir, `${name}.png`));

// Reads only: what the screen shows after the keys.
const read = (app, script) => app.executeScript(`return ${script}`);
const paneShown = (app, pane) => read(app, `!document.querySelector('[data-pane=${pane}]')?.hidden`);
const dialogOpen = (app) => read(app, `!!document.querySelector('dialog[open]')`);

describe('keyboard only, in the shell', () => {
  let server;
  let app;
  after(async () => {
    await app?.quit();
    await server?.stop();
  });

  test('every step of a member’s round by keys, with focus where it should be', { timeout: 240000 }, async () => {
    await mkdir(shotDir, { recursive: true });
    server = await startDevserver({ fixedPorts: true, seed: true });
    for (const email of ['ana@lumora.test', 'bruno@lumora.test']) await server.admin('presence', email, 'on');
    const demo = server.accounts[0];
    app = await launchShell();

    // Sign in: typing at once goes to the e-mail field.
    await app.waitFor('return !!document.querySelector("#auth-email")', { timeout: 20000 });
    await app.waitFor('return document.activeElement?.id === "auth-email"');
    await type(app, demo.email);
    await shoot(app, 'focus-field');
    await press(app, 'Tab');
    assert.equal((await focused(app)).id, 'auth-password');
    await type(app, demo.password);
    await press(app, 'Enter');
    await app.waitFor('return !!document.querySelector("[data-pane=lives] .mv")', { timeout: 20000 });

    // The frame opens with its current tab focused.
    await app.waitFor(`return document.activeElement?.dataset.tab === 'lives'`);
    assert.equal(await read(app, `document.activeElement.getAttribute('aria-current')`), 'page');
    await shoot(app, 'focus-button');

    // Language: to the Spanish flag and Enter; focus stays on it.
    const toFlag = await tabTo(app, '.flag-btn[title="Español"]', { max: 10 });
    assert.deepEqual(
      toFlag.map((s) => s.tab ?? s.title),
      ['swap', 'profile', 'Português', 'English', 'Español'],
    );
    await press(app, 'Enter');
    await app.waitFor(`return document.documentElement.lang === 'es'`);
    assert.equal((await focused(app)).title, 'Español');
    assert.equal(await read(app, `document.activeElement.getAttribute('aria-pressed')`), 'true');

    // The Kick card: linked while its button has focus, then unlinked by keys; each time focus
    // goes to the card's new button, and Tab goes on from there.
    await tabTo(app, '.kick-card button.btn-kick', { max: 10 });
    await server.admin('link', demo.email, 'demoplays');
    await app.waitFor(`return document.activeElement?.matches('.kick-card button.ghost')`, { timeout: 15000 });
    await press(app, 'Enter');
    await app.waitFor(`return document.activeElement?.matches('.kick-card button.btn-kick')`, { timeout: 15000 });
    await press(app, 'Tab');
    assert.ok((await focused(app, '.mv-controls button')).matches, 'Tab goes on from the new button');
    await press(app, 'Shift+Tab');

    // Quality: past sign-out and the Kick card into the grid's controls; no tile takes focus.
    const quality = await tabTo(app, '[role=group][aria-labelledby=mv-quality-label] button:nth-of-type(2)', {
      max: 25,
    });
    assert.equal(quality.at(-1).text, '360p');
    await press(app, 'Enter');
    await app.waitFor(`return document.activeElement.getAttribute('aria-pressed') === 'true'`);
    assert.equal((await focused(app)).text, '360p');
    // Past the last control, Tab never enters a tile's player.
    await tabTo(app, '.mv-controls > button:last-child', { max: 10 });
    await press(app, 'Tab');
    assert.ok(!['IFRAME', 'VIDEO'].includes((await focused(app)).tag));

    // Each tab of the header, back up with Shift+Tab.
    for (const tab of ['profile', 'swap']) {
      await tabTo(app, `.nav button[data-tab=${tab}]`, { back: true, max: 40 });
      await press(app, 'Enter');
      await app.waitFor(`return !document.querySelector('[data-pane=${tab}]')?.hidden`, { timeout: 10000 });
      assert.equal((await focused(app)).tab, tab);
      assert.equal(await read(app, `document.activeElement.getAttribute('aria-current')`), 'page');
    }
    assert.equal(await paneShown(app, 'lives'), false);

    // The availability switch, then the board's tabs by arrow keys.
    await tabTo(app, '.row-toggle input', { max: 10 });
    await shoot(app, 'focus-switch');
    await tabTo(app, '[role=tab][aria-selected=true]', { max: 10 });
    assert.equal((await focused(app)).tab, 'browse');
    for (const [key, tab] of [
      ['ArrowRight', 'active'],
      ['ArrowRight', 'history'],
      ['End', 'disputes'],
      ['ArrowRight', 'browse'],
      ['ArrowLeft', 'disputes'],
      ['Home', 'browse'],
    ]) {
      await press(app, key);
      const at = await focused(app);
      assert.deepEqual([at.role, at.tab], ['tab', tab], key);
      assert.equal(await read(app, `document.activeElement.getAttribute('aria-selected')`), 'true');
    }

    // Propose to Eva: the dialog takes focus, keeps it and gives it back.
    await app.waitFor(`return [...document.querySelectorAll('[data-pane=swap] .swap-name')]
      .some((n) => n.textContent === 'Eva Lima')`);
    const toEva = await tabTo(app, '.swap-card button.btn-ico', { max: 30 }).then(async (stops) => {
      while (stops.at(-1).card !== 'Eva Lima') stops.push(...(await tabTo(app, '.swap-card button.btn-ico')));
      return stops;
    });
    assert.ok(
      toEva.some((s) => s.id === '' && s.tag === 'INPUT'),
      'the search field is on the way',
    );
    assert.ok(
      toEva.some((s) => s.tag === 'SELECT'),
      'the sort select is on the way',
    );
    await press(app, 'Enter');
    await app.waitFor(`return !!document.querySelector('dialog[open]')`);
    assert.deepEqual(await focused(app).then((f) => [f.id, f.inDialog]), ['swap-propose-quantity', true]);
    await shoot(app, 'dialog');
    // Round the dialog and round again: focus never leaves it.
    const round = [];
    for (let i = 0; i < 5; i += 1) {
      await press(app, 'Tab');
      round.push(await focused(app));
    }
    assert.ok(
      round.every((f) => f.inDialog),
      JSON.stringify(round),
    );
    assert.deepEqual(
      round.map((f) => f.id || f.text),
      ['swap-propose-message', 'Cancelar', 'Proponer intercambio', 'swap-propose-quantity', 'swap-propose-message'],
    );
    await type(app, 'Acordado en el chat');
    await press(app, 'Shift+Tab');
    assert.equal((await focused(app)).id, 'swap-propose-quantity');
    // Enter in a field sends, as the send button does.
    await press(app, 'Enter');
    await app.waitFor(`return !document.querySelector('dialog')`, { timeout: 20000 });
    assert.deepEqual(await focused(app).then((f) => [f.card, f.inDialog]), ['Eva Lima', false]);

    await press(app, 'Enter');
    await app.waitFor(`return !!document.querySelector('dialog[open]')`);
    assert.equal((await focused(app)).id, 'swap-propose-quantity');
    await press(app, 'Escape');
    await app.waitFor(`return !document.querySelector('dialog')`);
    assert.equal(await dialogOpen(app), false);
    assert.deepEqual(await focused(app).then((f) => [f.card, f.tag]), ['Eva Lima', 'BUTTON']);
    // The proposal went out: it is under Active now.
    await app.waitFor(`return document.querySelector('[data-tab=active] .pill')?.textContent === '4'`, {
      timeout: 20000,
    });

    // The password: Profile, the three fields, Enter.
    await tabTo(app, '.nav button[data-tab=profile]', { back: true, max: 60 });
    await press(app, 'Enter');
    await app.waitFor(`return !!document.querySelector('#pw-current')`, { timeout: 10000 });
    await tabTo(app, '#pw-current', { max: 20 });
    await type(app, demo.password);
    await press(app, 'Tab');
    assert.equal((await focused(app)).id, 'pw-next');
    await type(app, 'nova-senha-1');
    await press(app, 'Tab');
    assert.equal((await focused(app)).id, 'pw-confirmation');
    await type(app, 'nova-senha-1');
    assert.equal(
      await read(app, `document.querySelector('.pw-hint').closest('[aria-live]')?.getAttribute('aria-live')`),
      'polite',
    );
    await press(app, 'Enter');
    await app.waitFor(
      `return document.querySelector('.pw-result')?.textContent === 'Contraseña cambiada correctamente.'`,
      {
        timeout: 20000,
      },
    );
    assert.equal((await focused(app)).id, 'pw-confirmation');
  });
});
