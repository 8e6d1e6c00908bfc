// The Kick card and the profile tab in the real client against the local club server and Kick
// stand-in: linking through the sign-in window, the channel link in the desktop's browser,
// unlinking; statistics and the password change.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { homeWithRecorder } from '../support/linkRecorder.mjs';
import { launchShell } from '../support/shell.mjs';
import { signIn } from '../support/signIn.mjs';

// Screenshots of the screens, for a person to look at, when a folder is given.
const shots = process.env.LUMORA_SCREENSHOT_DIR;
async function shoot(app, name) {
  if (shots) await app.screenshot(path.join(shots, `${name}.png`));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every Kick status read of the page, timed, and every focus of its window.
const WATCH_READS = `
  window.__kickReads = []; window.__focusAt = [];
  const plain = window.fetch;
  window.fetch = (input, init) => {
    if (String(input).endsWith('/api/kick/me')) window.__kickReads.push(performance.now());
    return plain(input, init);
  };
  window.addEventListener('focus', () => window.__focusAt.push(performance.now()));`;

const CARD = '.kick-card';
const labels = async (app) => (await app.invoke('listWindows')).value.sort();

async function switchToSignInWindow(app, main) {
  const handles = await app.windowHandles();
  const other = handles.find((h) => h !== main);
  assert.ok(other, `the sign-in window is visible to the driver (${handles})`);
  await app.switchToWindow(other);
  await app.waitFor('return !!document.querySelector("#username")', { timeout: 15000 });
  return other;
}

// Focus moves to the main window as it would when the member clicks it: through the X server.
// Windows are told apart by their X window role, which the client sets to the label.
async function focusMainWindow(app) {
  const { execFileSync } = await import('node:child_process');
  const env = { ...process.env, DISPLAY: app.display };
  const x = (cmd, ...args) => execFileSync(cmd, args, { env, encoding: 'utf8' });
  const ids = [...x('xwininfo', '-root', '-children').matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);
  const main = ids.find((id) => /WM_WINDOW_ROLE\(STRING\) = "main"/.test(x('xprop', '-id', id, 'WM_WINDOW_ROLE')));
  assert.ok(main, 'the main window is on the X server');
  x('xdotool', 'windowfocus', '--sync', main);
}

describe('Kick card and profile in the shell', () => {
  let server;
  before(async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
  });
  after(async () => {
    await server?.stop();
  });

  test('link through the sign-in window, open the channel in the browser, unlink', { timeout: 240000 }, async () => {
    const { home, opened } = await homeWithRecorder();
    const app = await launchShell({ home });
    const member = server.accounts[0];
    const slug = 'demo_kick';
    try {
      await signIn(app, member);
      const main = (await app.windowHandles())[0];
      await app.waitFor(`return !!document.querySelector('${CARD} button.btn-kick:not([disabled])')`);
      assert.equal(await app.executeScript(`return !!document.querySelector('${CARD}.is-on')`), false);
      await shoot(app, 'kick-unlinked');

      // Two quick clicks: one sign-in window.
      await app.executeScript(WATCH_READS);
      await app.executeScript(`const b = document.querySelector('${CARD} button.btn-kick'); b.click(); b.click();`);
      for (let i = 0; i < 30 && (await labels(app)).length < 2; i += 1) await sleep(100);
      await sleep(1000);
      assert.deepEqual(await labels(app), ['kick-oauth', 'main']);
      assert.deepEqual(await app.windowLabels(), ['kick-oauth', 'main']);
      await shoot(app, 'kick-awaiting');

      // Awaiting: reads every 1.5 s, where the 5 s period would give at most one in 4 s.
      const start = await app.executeScript('return window.__kickReads.length');
      await sleep(4000);
      const reads = (await app.executeScript('return window.__kickReads.length')) - start;
      assert.ok(reads >= 2, `${reads} reads in 4 s while awaiting`);

      // The sign-in window: the stand-in's page, with no way into the shell.
      await switchToSignInWindow(app, main);
      assert.equal(await app.executeScript('return document.title'), 'Entrar com Kick');
      assert.ok((await app.invoke('listWindows')).rejected, 'the sign-in page can call no native operation');
      assert.ok((await app.invoke('openExternal', { url: 'https://example.test/' })).rejected);

      // Closed unfinished: focus on the main window reads at once, and the card keeps awaiting.
      // Closed after the call answers: a window gone inside the driver's call garbles its result.
      await app.executeScript('setTimeout(() => window.close(), 0)');
      await app.switchToWindow(main);
      for (let i = 0; i < 30 && (await labels(app)).length > 1; i += 1) await sleep(100);
      assert.deepEqual(await labels(app), ['main']);
      await app.executeScript('window.__kickReads = []; window.__focusAt = [];');
      await focusMainWindow(app);
      const focused = await app.waitFor('return window.__focusAt.length > 0 && window.__focusAt[0]');
      const firstRead = await app.waitFor('return window.__kickReads.length > 0 && window.__kickReads[0]');
      assert.ok(firstRead - focused < 200, `a read ${firstRead - focused} ms after focus`);
      await sleep(1600);
      assert.ok((await app.executeScript('return window.__kickReads.length')) >= 2, 'still polling at 1.5 s');
      assert.equal(await app.executeScript(`return !!document.querySelector('${CARD} .kick-channel')`), false);

      // Connect again and finish on the stand-in's page.
      await app.click(await app.find(`${CARD} button.btn-kick`));
      for (let i = 0; i < 30 && (await labels(app)).length < 2; i += 1) await sleep(100);
      await switchToSignInWindow(app, main);
      await app.executeScript(
        `document.querySelector('#username').value = arguments[0]; document.querySelector('#submit').click();`,
        slug,
      );
      const submitted = Date.now();
      await app.switchToWindow(main);
      await app.waitFor(`return !!document.querySelector('${CARD}.is-on .kick-channel')`, {
        timeout: 4000,
        interval: 50,
      });
      const shown = Date.now() - submitted;
      for (let i = 0; i < 30 && (await labels(app)).length > 1; i += 1) await sleep(100);
      assert.deepEqual(await labels(app), ['main'], 'the sign-in window closed by itself');
      console.log(`linked view ${shown} ms after the sign-in page was submitted`);

      const channel = await app.executeScript(
        `const a = document.querySelector('${CARD} .kick-channel');
         return { href: a.getAttribute('href'), target: a.target, rel: a.rel, handle: a.querySelector('b').textContent,
                  line: a.querySelector('.kick-channel-id .muted').textContent, img: a.querySelector('img')?.getAttribute('src') };`,
      );
      assert.deepEqual(channel, {
        href: `${server.kickUrl}/${slug}`,
        target: '_blank',
        rel: 'noreferrer noopener',
        handle: `@${slug}`,
        line: `localhost/${slug} `,
        img: `${server.kickUrl}/avatars/${slug}.svg`,
      });
      await app.waitFor(
        `return document.querySelector('${CARD} .kick-channel img').complete && document.querySelector('${CARD} .kick-channel img').naturalWidth > 0`,
      );
      await shoot(app, 'kick-linked');

      // The header chip follows within its 10 s period.
      await app.waitFor(`return document.querySelector('header .profile .muted').textContent === '@${slug}'`, {
        timeout: 12000,
      });

      // The channel link goes to the desktop's browser; the main window stays.
      const before = await app.url();
      await app.click(await app.find(`${CARD} .kick-channel`));
      for (let i = 0; i < 100 && (await opened()).length === 0; i += 1) await sleep(100);
      assert.deepEqual(await opened(), [`${server.kickUrl}/${slug}`]);
      assert.equal(await app.url(), before);
      assert.deepEqual(await labels(app), ['main']);

      // Unlink.
      await app.click(await app.find(`${CARD} button.ghost`));
      await app.waitFor(`return !!document.querySelector('${CARD}:not(.is-on) button.btn-kick:not([disabled])')`);
      assert.equal(await app.executeScript(`return !!document.querySelector('${CARD} .kick-channel')`), false);
    } finally {
      await app.quit();
      await rm(home, { recursive: true, force: true });
    }
  });

  test(
    'profile tab: statistics, a refused and an accepted password change, sign-in with the new one',
    { timeout: 180000 },
    async () => {
      const app = await launchShell();
      const member = server.accounts[5];
      const newPassword = 'nova-senha-😀-123';
      const tab = (n) => app.executeScript(`document.querySelectorAll('header .nav button')[${n}].click()`);
      const form = () =>
        app.executeScript(
          `const v = (id) => document.querySelector('#pw-' + id).value;
         const r = document.querySelector('.pw-result');
         return { fields: [v('current'), v('next'), v('confirmation')],
                  result: r && r.textContent, colour: r && getComputedStyle(r).color };`,
        );
      const fill = (current, next) =>
        app.executeScript(
          `const set = (id, value) => { const i = document.querySelector('#pw-' + id); i.value = value;
           i.dispatchEvent(new Event('input', { bubbles: true })); };
         set('current', arguments[0]); set('next', arguments[1]); set('confirmation', arguments[1]);`,
          current,
          next,
        );
      try {
        await signIn(app, member);
        await app.executeScript(`document.querySelectorAll('.flag-btn')[1].click()`); // English
        await tab(2);
        await app.waitFor('return document.querySelectorAll(".stat-cards .stat-big").length === 4');
        const figures = await app.executeScript(
          'return [...document.querySelectorAll(".stat-big .stat-num")].map((n) => n.textContent)',
        );
        assert.equal(figures.length, 4);
        assert.match(figures[0], /^\d+(\.\d+)?h$/);
        assert.match(figures[3], /^\d+$/);
        assert.equal(
          await app.executeScript('return document.querySelector(".profile-hero .title .muted").textContent'),
          `${member.email} · Membro`,
        );

        // A wrong current password: the server's own words in the danger colour, fields kept.
        await fill('not-my-password', newPassword);
        await app.executeScript(`document.querySelector('#pw-confirmation').form.requestSubmit()`);
        await app.waitFor('return !!document.querySelector(".pw-result")');
        assert.deepEqual(await form(), {
          fields: ['not-my-password', newPassword, newPassword],
          result: 'a senha atual está incorreta',
          colour: 'rgb(248, 113, 113)',
        });
        await shoot(app, 'profile-refused');

        await fill(member.password, newPassword);
        await app.click(await app.find('.pw-card button'));
        await app.waitFor(
          `return document.querySelector(".pw-result")?.textContent === 'Password changed successfully.'`,
        );
        assert.deepEqual(await form(), {
          fields: ['', '', ''],
          result: 'Password changed successfully.',
          colour: 'rgb(110, 231, 183)',
        });
        await shoot(app, 'profile');

        // Leaving and coming back: the loading card first, an empty form.
        await fill('typed', 'typed-too');
        await tab(0);
        await app.executeScript(
          `window.__sawLoading = false;
         new MutationObserver(() => {
           if (document.querySelector('.profile-view .loading-center')) window.__sawLoading = true;
         }).observe(document.body, { childList: true, subtree: true });`,
        );
        await tab(2);
        await app.waitFor('return document.querySelectorAll(".stat-cards .stat-big").length === 4');
        assert.equal(await app.executeScript('return window.__sawLoading'), true);
        assert.deepEqual((await form()).fields, ['', '', '']);
        assert.equal(await app.executeScript('return document.querySelector(".pw-result")'), null);

        // Sign out and back in with the new password.
        await app.executeScript(`document.querySelector('header .right button.ghost').click()`);
        await signIn(app, { email: member.email, password: newPassword });
      } finally {
        await app.quit();
      }
    },
  );
});
