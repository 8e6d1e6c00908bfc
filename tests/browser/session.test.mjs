// The built page in Chromium against the dev server on its fixed ports: registration, sign-in,
// presence, the Live feed and sign-out.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { launchChromium, servePage } from '../support/chromium.mjs';
import { startDevserver } from '../support/devserver.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shotDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');
const WAIT = { timeout: 30000 };

// Every feed request the page makes, so the test can see that sign-out closes them all: a
// closed feed has aborted its request.
function trackSources() {
  const native = window.fetch;
  window.__sources = [];
  window.fetch = (input, init) => {
    if (String(input).includes('/stream?')) window.__sources.push(init?.signal);
    return native(input, init);
  };
}

let site;
let serial = 0;
const freshEmail = () => `browser${++serial}-${Date.now()}@example.test`;

async function openApp(browser) {
  const page = await browser.newPage();
  await page.addInitScript(trackSources);
  await page.goto(site.url);
  await page.waitForSelector('form.card.login', WAIT);
  return page;
}

async function register(page, { name, email, password }) {
  await page.click('.switch a');
  await page.fill('#auth-name', name);
  await page.fill('#auth-email', email);
  await page.fill('#auth-password', password);
  await page.click('button[type=submit]');
}

async function signIn(page, { email, password }) {
  await page.fill('#auth-email', email);
  await page.fill('#auth-password', password);
  await page.click('button[type=submit]');
  await page.waitForSelector('header .hdr-status', WAIT);
}

const figure = (page, which) => page.textContent(`.stat-num[data-figure=${which}]`).then(Number);
const waitFigure = (page, which, value) =>
  page.waitForFunction(
    ([w, v]) => document.querySelector(`.stat-num[data-figure=${w}]`)?.textContent === String(v),
    [which, value],
    WAIT,
  );

before(async () => {
  site = await servePage();
  await mkdir(shotDir, { recursive: true });
});
after(async () => {
  await site?.close();
});

describe('registration waiting for approval', () => {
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

  test('shows the pending notice, keeps name and e-mail, then signs in once approved', { timeout: 90000 }, async () => {
    const page = await openApp(browser);
    const account = {
      name: 'Pending Member',
      email: freshEmail(),
      password: 'secret12',
    };
    await register(page, account);
    await page.waitForSelector('.ok-msg', WAIT);
    assert.ok((await page.textContent('.ok-msg')).length > 0);
    assert.equal(await page.textContent('button[type=submit]'), 'Sign in');
    assert.equal(await page.inputValue('#auth-email'), account.email);
    assert.equal(await page.inputValue('#auth-password'), '');
    assert.equal(await page.$('#auth-name'), null);
    assert.equal(await page.evaluate(() => localStorage.getItem('lm_desktop_token')), null);

    await server.admin('approve', account.email);
    await signIn(page, account);
    assert.equal(await page.textContent('.profile-name'), account.name);
  });
});

describe('signed in', () => {
  let server;
  let browser;
  let page;
  before(async () => {
    server = await startDevserver({
      fixedPorts: true,
      approval: 'off',
      seed: true,
    });
    browser = await launchChromium({ locale: 'pt-BR' });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
  });

  test('the sign-in screen speaks the preferred language and switches at once', { timeout: 60000 }, async () => {
    page = await openApp(browser);
    assert.equal(await page.getAttribute('html', 'lang'), 'pt');
    assert.equal(await page.textContent('button[type=submit]'), 'Entrar');
    await page.screenshot({ path: path.join(shotDir, 'sign-in.png') });
    await page.click('.flag-btn[title="English"]');
    assert.equal(await page.textContent('button[type=submit]'), 'Sign in');
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.evaluate(() => localStorage.getItem('lm_lang')), 'en');
    await page.close();
  });

  test('registration signs in at once; the header turns from connecting to online', { timeout: 60000 }, async () => {
    page = await openApp(browser);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route('**/api/heartbeat', async (route) => {
      await held;
      await route.continue();
    });
    await register(page, {
      name: 'Fresh Member',
      email: freshEmail(),
      password: 'secret12',
    });
    await page.waitForSelector('header .hdr-status', WAIT);
    assert.equal(await page.$('.ok-msg'), null);
    assert.equal((await page.textContent('.hdr-status')).trim(), 'connecting…');
    assert.equal(await page.textContent('.avatar-fallback'), 'FM');
    release();
    await page.waitForFunction(
      () => document.querySelector('.hdr-status')?.textContent.trim() === 'online',
      null,
      WAIT,
    );
    await page.unroute('**/api/heartbeat');

    // The stored token is validated again after a reload.
    await page.reload();
    await page.waitForSelector('header .hdr-status', WAIT);
    assert.equal(await page.textContent('.profile-name'), 'Fresh Member');
    await page.click('header button.ghost');
    await page.waitForSelector('form.card.login', WAIT);
    await page.close();
  });

  test('the network card follows the Live feed, across a server restart', { timeout: 120000 }, async () => {
    page = await openApp(browser);
    await signIn(page, server.accounts[0]);
    await page.waitForSelector('.status-chip.ok', WAIT);
    await page.waitForFunction(
      () => Number(document.querySelector('.stat-num[data-figure=live]')?.textContent) > 0,
      null,
      WAIT,
    );
    const live = await figure(page, 'live');
    assert.ok((await figure(page, 'online')) >= 1);
    await page.screenshot({ path: path.join(shotDir, 'frame.png') });

    await server.admin('live', 'anaplays', 'off');
    await waitFigure(page, 'live', live - 1);
    await server.admin('live', 'anaplays', 'on');
    await waitFigure(page, 'live', live);

    await server.restart();
    await page.waitForSelector('.status-chip:not(.ok)', WAIT).catch(() => {
      // the reconnection may already have happened; the flag must be true again below
    });
    await page.waitForSelector('.status-chip.ok', WAIT);
    await server.admin('live', 'anaplays', 'off');
    await waitFigure(page, 'live', live - 1);
    await server.admin('live', 'anaplays', 'on');
  });

  test('sign-out stops the beats and closes every feed', { timeout: 60000 }, async () => {
    const beats = [];
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().endsWith('/api/heartbeat')) beats.push(Date.now());
    });
    await sleep(5500);
    assert.ok(beats.length >= 1, 'beats go out while signed in');
    assert.ok(await page.evaluate(() => window.__sources.some((s) => !s.aborted)));

    await page.click('header button.ghost');
    await page.waitForSelector('form.card.login', WAIT);
    const count = beats.length;
    assert.equal(await page.evaluate(() => localStorage.getItem('lm_desktop_token')), null);
    assert.ok(await page.evaluate(() => window.__sources.length > 0 && window.__sources.every((s) => s.aborted)));
    await sleep(6000);
    assert.equal(beats.length, count);
    assert.equal(await page.inputValue('#auth-email'), '');
  });
});
