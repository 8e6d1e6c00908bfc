// Every screen and state of the page checked by axe-core in Chromium: sign-in and registration
// with their messages, the main frame (also at the shell's narrowest window), the grid with its
// tiles and the Kick card's error, the Tradeloop board and its dialog, the profile with the Kick
// card and the password form, and the update banner. No violation of impact serious or critical
// may remain; the counts of every impact are written beside the screenshots (a11y-chromium.json)
// for comparison.
//
// With reduced motion asked for, no animation or transition runs; without it they do.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { axeInPage, blocking, tally } from '../support/axe.mjs';
import { launchChromium, servePageWhenFree } from '../support/chromium.mjs';
import { startDevserver } from '../support/devserver.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const outDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');
const WAIT = { timeout: 30000 };
const stamp = Date.now().toString(36);

// Every state checked, with what axe found (written out after the run). Each state is a test
// of its own inside the step that reaches it, so one run names every state that fails.
const found = [];
async function check(t, page, state) {
  const violations = await axeInPage(page);
  const entry = { state, counts: tally(violations), blocking: blocking(violations), violations };
  found.push(entry);
  await t.test(`${state}: no serious or critical violation`, () => {
    assert.deepEqual(entry.blocking, []);
  });
}

// A stand-in for the shell's bridge that finds release 0.2.0 and downloads it until the test
// says how the download ends (window.__update.finish() or .fail(message)).
function fakeUpdaterBridge() {
  const callbacks = new Map();
  let next = 0;
  window.__LUMORA__ = {
    invoke(cmd, args) {
      if (cmd === 'checkForUpdate')
        return Promise.resolve({ rid: 1, currentVersion: '0.1.5', version: '0.2.0', date: null, body: null });
      if (cmd === 'downloadAndInstallUpdate') {
        const channel = args.onEvent.toJSON().__channel;
        const emit = (index, message) => callbacks.get(channel)?.({ index, message });
        emit(0, { event: 'Started', data: { contentLength: 1000 } });
        emit(1, { event: 'Progress', data: { chunkLength: 420 } });
        return new Promise((finish, fail) => (window.__update = { finish, fail }));
      }
      return Promise.reject('not available here');
    },
    callback(fn) {
      callbacks.set(++next, fn);
      return next;
    },
    uncallback(id) {
      callbacks.delete(id);
    },
  };
}

let site;
before(async () => {
  site = await servePageWhenFree();
  await mkdir(outDir, { recursive: true });
});
after(async () => {
  await site?.close();
  await writeFile(path.join(outDir, 'a11y-chromium.json'), JSON.stringify(found, null, 2));
  for (const { state, counts } of found) console.log(`axe chromium ${state}: ${JSON.stringify(counts)}`);
});

describe('sign-in and registration', () => {
  let server;
  let browser;
  before(async () => {
    server = await startDevserver({ fixedPorts: true, approval: 'on' });
    browser = await launchChromium({ locale: 'en-US' });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test('sign-in, a refused sign-in, registration and its pending notice', { timeout: 90000 }, async (t) => {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.waitForSelector('form.card.login', WAIT);
    await check(t, page, 'sign-in');

    await page.fill('#auth-email', `nobody-${stamp}@example.test`);
    await page.fill('#auth-password', 'wrong-password');
    await page.click('button[type=submit]');
    await page.waitForFunction(() => document.querySelector('.err')?.textContent !== '', null, WAIT);
    await check(t, page, 'sign-in refused');

    await page.click('.switch a');
    await page.waitForSelector('#auth-name', WAIT);
    await check(t, page, 'registration');
    await page.fill('#auth-name', 'Pending Reader');
    await page.fill('#auth-email', `pending-${stamp}@example.test`);
    await page.fill('#auth-password', 'secret12');
    await page.click('button[type=submit]');
    await page.waitForSelector('.ok-msg', WAIT);
    await check(t, page, 'registration pending');
    await page.close();
  });

  test('the update banner while downloading, when installed and when it failed', { timeout: 60000 }, async (t) => {
    for (const [ending, state] of [
      [null, 'update downloading'],
      ['finish', 'update installed'],
      ['fail', 'update failed'],
    ]) {
      const page = await browser.newPage();
      await page.addInitScript(fakeUpdaterBridge);
      await page.goto(site.url);
      await page.waitForSelector('.update-banner .bar', WAIT);
      if (ending === 'finish') await page.evaluate(() => window.__update.finish());
      if (ending === 'fail') await page.evaluate(() => window.__update.fail('assinatura inválida'));
      if (ending) await page.waitForSelector('.update-banner:not(:has(.bar))', WAIT);
      await check(t, page, state);
      await page.close();
    }
  });
});

describe('signed in', () => {
  let server;
  let browser;
  let page;
  before(async () => {
    server = await startDevserver({ fixedPorts: true, seed: true });
    // The seeded channels go live in the grid: one plays, one falls back to its embedded page.
    for (const email of ['ana@lumora.test', 'bruno@lumora.test']) await server.admin('presence', email, 'on');
    browser = await launchChromium({ locale: 'en-US' });
    page = await browser.newPage();
    await page.goto(site.url);
    const demo = server.accounts[0];
    await page.fill('#auth-email', demo.email);
    await page.fill('#auth-password', demo.password);
    await page.click('button[type=submit]');
    await page.waitForSelector('header .hdr-status', WAIT);
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test('the lives pane with its tiles, also at the narrowest window', { timeout: 90000 }, async (t) => {
    await page.waitForSelector('[data-pane=lives] .mv-card video', WAIT);
    await page.waitForSelector('[data-pane=lives] .mv-card iframe', WAIT);
    await page.waitForSelector('.kick-card .card-head + *:not(.loading-center)', WAIT);
    await check(t, page, 'lives');
    // The Kick card's error, announced: the club refuses to start a link.
    const connect = '**/api/kick/connect*';
    await page.route(connect, (route) =>
      route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"Kick is not reachable"}' }),
    );
    await page.click('.kick-card .btn-kick');
    await page.waitForSelector('.kick-card [role=alert] > .kick-error', WAIT);
    await check(t, page, 'lives with the Kick card error');
    await page.unroute(connect);
    await page.setViewportSize({ width: 880, height: 720 });
    await check(t, page, 'lives at 880 px');
    // Nothing sticks out sideways: the header fits.
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 880);
    await page.setViewportSize({ width: 1100, height: 720 });
  });

  test('the Tradeloop board on every tab, and its dialog', { timeout: 90000 }, async (t) => {
    await page.click('.nav button[data-tab=swap]');
    await page.waitForSelector('[data-pane=swap] .swap-grid .swap-card', WAIT);
    await check(t, page, 'tradeloop browse');
    for (const tab of ['active', 'history', 'disputes']) {
      await page.click(`[data-pane=swap] .tabs button[data-tab=${tab}]`);
      await page.waitForSelector(`[data-pane=swap] .tabs button.on[data-tab=${tab}]`, WAIT);
      await check(t, page, `tradeloop ${tab}`);
    }
    await page.click('[data-pane=swap] .tabs button[data-tab=browse]');
    // Ana already has a swap in progress with the demo member, so the server refuses.
    const ana = page.locator('[data-pane=swap] .swap-card', { hasText: 'Ana Ribeiro' });
    await ana.locator('button.btn-ico').click();
    await page.waitForSelector('.modal', WAIT);
    await check(t, page, 'propose dialog');
    await page.click('.modal-actions button:not(.ghost)');
    await page.waitForSelector('.modal .err', WAIT);
    await check(t, page, 'propose dialog refused');
    await page.click('.modal-actions button.ghost');
    await page.waitForSelector('.modal', { state: 'detached', ...WAIT });
  });

  test('the profile with the password hint and the result', { timeout: 60000 }, async (t) => {
    await page.click('.nav button[data-tab=profile]');
    await page.waitForSelector('.stat-cards', WAIT);
    await check(t, page, 'profile');
    await page.fill('#pw-current', 'not-the-password');
    await page.fill('#pw-next', 'secret12');
    await page.fill('#pw-confirmation', 'secret1');
    await check(t, page, 'profile password hint');
    await page.fill('#pw-confirmation', 'secret12');
    await page.click('.pw-row button');
    await page.waitForSelector('.pw-result', WAIT);
    await check(t, page, 'profile password refused');
  });
});

describe('reduced motion', () => {
  let browser;
  before(async () => {
    browser = await launchChromium({ locale: 'en-US' });
  });
  after(async () => {
    await browser?.close();
  });

  // The spinner, the pulsing dot of a linked status chip, the switches and the progress bar, in
  // the page's own stylesheet.
  const MOVING = `<span class="lm-spinner" style="width:20px;height:20px"></span>
    <span class="status-chip ok"><span class="chip-dot"></span></span>
    <label class="row-toggle"><span>x</span><input type="checkbox"></label>
    <div class="update-banner"><div class="bar"><div class="bar-fill" style="width:10%"></div></div></div>
    <button class="flag-btn"><svg></svg></button>`;

  for (const [reducedMotion, moves] of [
    ['no-preference', true],
    ['reduce', false],
  ]) {
    test(`with ${reducedMotion}, animations ${moves ? 'run' : 'do not run'}`, { timeout: 60000 }, async () => {
      const page = await browser.newPage();
      await page.emulateMedia({ reducedMotion });
      await page.goto(site.url);
      await page.waitForSelector('form.card.login', WAIT);
      const seen = await page.evaluate((html) => {
        const box = document.createElement('div');
        box.innerHTML = html;
        document.body.append(box);
        // Styles are computed once before the changes, so that transitions have a start.
        void box.offsetWidth;
        box.querySelector('input').click();
        box.querySelector('.bar-fill').style.width = '60%';
        const style = (sel, pseudo) => getComputedStyle(box.querySelector(sel), pseudo);
        return {
          animations: document.getAnimations().length,
          spinner: style('.lm-spinner').animationName,
          pulse: style('.chip-dot').animationName,
          switchTrack: style('input').transitionDuration,
          switchKnob: style('input', '::after').transitionDuration,
          bar: style('.bar-fill').transitionDuration,
          flag: style('.flag-btn svg').transitionDuration,
        };
      }, MOVING);
      const durations = [seen.switchTrack, seen.switchKnob, seen.bar, seen.flag];
      if (moves) {
        assert.equal(seen.spinner, 'lm-spin');
        assert.equal(seen.pulse, 'pulse');
        assert.ok(seen.animations >= 3, JSON.stringify(seen));
        assert.ok(
          durations.every((d) => d.split(',').some((part) => parseFloat(part) > 0)),
          JSON.stringify(seen),
        );
      } else {
        assert.deepEqual(
          { animations: seen.animations, spinner: seen.spinner, pulse: seen.pulse },
          { animations: 0, spinner: 'none', pulse: 'none' },
        );
        assert.ok(
          durations.every((d) => d.split(',').every((part) => parseFloat(part) === 0)),
          JSON.stringify(seen),
        );
      }
      await page.close();
    });
  }
});
