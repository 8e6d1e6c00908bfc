// The Tradeloop board in Chromium against the dev server, two members side by side: availability,
// search and proposal, accept and both confirmations, a dispute, a refused proposal, and the
// board's look on each tab.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { launchChromium, servePageWhenFree } from '../support/chromium.mjs';
import { startDevserver } from '../support/devserver.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shotDir = path.resolve(repoRoot, process.env.LUMORA_BUILD_DIR ?? 'build/dev', 'screenshots');
const WAIT = { timeout: 30000 };
const stamp = Date.now().toString(36);
const memberA = { name: `Tess Tradeloop ${stamp}`, email: `tess-${stamp}@example.test`, password: 'secret12' };
const memberB = { name: `Bob Swapper ${stamp}`, email: `bob-${stamp}@example.test`, password: 'secret12' };

async function registerAndOpenBoard(browser, account) {
  const page = await browser.newPage();
  await page.goto(site.url);
  await page.waitForSelector('form.card.login', WAIT);
  await page.click('.switch a');
  await page.fill('#auth-name', account.name);
  await page.fill('#auth-email', account.email);
  await page.fill('#auth-password', account.password);
  await page.click('button[type=submit]');
  await page.waitForSelector('header .hdr-status', WAIT);
  await page.click('.nav button:has-text("Tradeloop")');
  await page.waitForSelector('[data-pane=swap] .swap-layout', WAIT);
  return page;
}

const board = (page) => page.locator('[data-pane=swap]');
const tab = (page, name) => board(page).locator(`.tabs button[data-tab=${name}]`);
const cardOf = (page, name) => board(page).locator('.swap-main .swap-card', { hasText: name });

async function openTab(page, name) {
  await tab(page, name).click();
  await page.waitForSelector(`[data-pane=swap] .tabs button.on[data-tab=${name}]`, WAIT);
}

/** Proposes through B's browse list; answers the dialog's error text, or null when it closed. */
async function propose(page, target, { quantity, message }) {
  await openTab(page, 'browse');
  await board(page).locator('input.search').fill(target.name);
  const card = cardOf(page, target.name);
  await card.waitFor(WAIT);
  await page.waitForFunction(() => document.querySelectorAll('[data-pane=swap] .swap-card').length === 1, null, WAIT);
  await card.locator('button.btn-ico').click();
  await page.fill('#swap-propose-quantity', String(quantity));
  await page.fill('#swap-propose-message', message);
  await page.click('.modal-actions button:not(.ghost)');
  await page.waitForFunction(
    () => !document.querySelector('.modal-bg') || document.querySelector('.modal .err'),
    null,
    WAIT,
  );
  return page
    .locator('.modal .err')
    .textContent({ timeout: 100 })
    .catch(() => null);
}

const buttonsOf = (card) => card.locator('.swap-actions button').evaluateAll((bs) => bs.map((b) => b.dataset.action));

async function waitButtons(card, expected) {
  for (let i = 0; i < 100; i += 1) {
    if (JSON.stringify(await buttonsOf(card)) === JSON.stringify(expected)) return;
    await sleep(200);
  }
  assert.deepEqual(await buttonsOf(card), expected);
}

let site;
let server;
let browserA;
let browserB;
let a;
let b;

before(async () => {
  await mkdir(shotDir, { recursive: true });
  site = await servePageWhenFree();
  server = await startDevserver({ fixedPorts: true, approval: 'off', seed: true });
  [browserA, browserB] = await Promise.all([launchChromium(), launchChromium()]);
});
after(async () => {
  await browserA?.close();
  await browserB?.close();
  await server?.stop();
  await site?.close();
});

describe('Tradeloop board, two members side by side', { concurrency: false }, () => {
  test(
    'A opens the board and publishes availability; the message takes at most 280 characters',
    { timeout: 60000 },
    async () => {
      a = await registerAndOpenBoard(browserA, memberA);
      // The browse list was loaded at sign-in: the seeded members who are open to swaps.
      await board(a).locator('.swap-main .swap-card').first().waitFor(WAIT);
      assert.ok((await board(a).locator('.swap-main .swap-card').count()) >= 4);
      await a.screenshot({ path: path.join(shotDir, 'tradeloop-browse.png') });

      const avail = board(a).locator('.swap-avail');
      const message = avail.locator('#swap-avail-message');
      await message.fill('m'.repeat(279));
      await message.press('End');
      await a.keyboard.type('xyz');
      assert.equal(await message.inputValue(), `${'m'.repeat(279)}x`);
      await message.fill('m'.repeat(270));
      await message.press('End');
      await a.keyboard.insertText('p'.repeat(30));
      assert.equal(await message.inputValue(), `${'m'.repeat(270)}${'p'.repeat(10)}`);

      await avail.locator('.row-toggle', { hasText: 'Open to swaps' }).locator('input').check();
      await avail.locator('#swap-avail-quantity').fill('3');
      await message.fill('Same-tier subs, confirmed the same day');
      await avail.locator('button.swap-save').click();
      await avail.locator('button.swap-save', { hasText: '✓ Saved' }).waitFor(WAIT);
      await avail.locator('button.swap-save', { hasText: 'Save availability' }).waitFor(WAIT);
    },
  );

  test('B finds A by search and proposes 3 subs with a message', { timeout: 60000 }, async () => {
    b = await registerAndOpenBoard(browserB, memberB);
    await openTab(b, 'browse');
    await board(b).locator('input.search').fill(memberA.name);
    const card = cardOf(b, memberA.name);
    await card.waitFor(WAIT);
    assert.equal(await card.locator('.swap-qty b').textContent(), '3');
    assert.equal(await card.locator('.swap-msg').textContent(), '“Same-tier subs, confirmed the same day”');
    assert.equal(await card.locator('.avatar-fallback').textContent(), 'TT');
    await card.locator('button.btn-ico').click();
    await b.locator('.modal').waitFor(WAIT);
    assert.equal(await b.inputValue('#swap-propose-quantity'), '3');
    await b.screenshot({ path: path.join(shotDir, 'tradeloop-propose.png') });

    // Clicks inside the box leave it open; the backdrop closes it.
    await b.click('.modal .swap-warn');
    assert.equal(await b.locator('.modal').count(), 1);
    await b.mouse.click(5, 5);
    await b.locator('.modal-bg').waitFor({ state: 'detached', ...WAIT });

    assert.equal(await propose(b, memberA, { quantity: 3, message: 'Agreed in chat, 3 each' }), null);
    // The list is not reloaded after a proposal: the card is still there.
    assert.equal(await cardOf(b, memberA.name).count(), 1);
  });

  test(
    'A sees the proposal under Active and accepts; both confirm; it moves to History as completed',
    { timeout: 90000 },
    async () => {
      await tab(a, 'active').locator('.pill', { hasText: '1' }).waitFor(WAIT);
      await openTab(a, 'active');
      const atA = cardOf(a, memberB.name);
      await atA.waitFor(WAIT);
      assert.equal(await atA.locator('.swap-card-id .muted').textContent(), 'proposed to you · 3 subs');
      assert.equal(await atA.locator('.badge').getAttribute('class'), 'badge st-pending');
      assert.equal(await atA.locator('.swap-msg').textContent(), '“Agreed in chat, 3 each”');
      await waitButtons(atA, ['accept', 'decline']);
      await a.screenshot({ path: path.join(shotDir, 'tradeloop-active.png') });

      await openTab(b, 'active');
      const atB = cardOf(b, memberA.name);
      await atB.waitFor(WAIT);
      assert.equal(await atB.locator('.swap-card-id .muted').textContent(), 'you proposed · 3 subs');
      await waitButtons(atB, ['cancel']);

      await atA.locator('[data-action=accept]').click();
      await atA.locator('.badge.st-accepted').waitFor(WAIT);
      await waitButtons(atA, ['confirm', 'cancel', 'dispute']);
      await atB.locator('.badge.st-accepted').waitFor(WAIT);

      await atB.locator('[data-action=confirm]').click();
      await atB.locator(':scope > .muted', { hasText: 'You confirmed.' }).waitFor(WAIT);
      await waitButtons(atB, ['cancel', 'dispute']);
      await atA.locator(':scope > .muted', { hasText: 'the other confirmed' }).waitFor(WAIT);

      await atA.locator('[data-action=confirm]').click();
      await atA.waitFor({ state: 'detached', ...WAIT });
      await board(a).locator('.mv-empty', { hasText: 'No active swaps.' }).waitFor(WAIT);
      assert.equal(await tab(a, 'active').locator('.pill').count(), 0);
      for (const [page, other] of [
        [a, memberB],
        [b, memberA],
      ]) {
        await openTab(page, 'history');
        const done = cardOf(page, other.name);
        await done.locator('.badge.st-completed').waitFor(WAIT);
        assert.equal(await done.locator('.badge').textContent(), 'completed');
        assert.deepEqual(await buttonsOf(done), []);
      }
      await a.screenshot({ path: path.join(shotDir, 'tradeloop-history.png') });
    },
  );

  test(
    'a proposal the server refuses shows its exact text in the dialog; a dispute lands under Disputes',
    { timeout: 90000 },
    async () => {
      assert.equal(await propose(b, memberA, { quantity: 2, message: 'Again?' }), null);
      await openTab(a, 'active');
      const atA = cardOf(a, memberB.name);
      await atA.locator('[data-action=accept]').click();
      await atA.locator('.badge.st-accepted').waitFor(WAIT);

      const refusal = await propose(b, memberA, { quantity: 2, message: 'One more' });
      assert.equal(refusal, 'já existe uma troca em andamento com este membro');
      assert.equal(await b.inputValue('#swap-propose-message'), 'One more');
      assert.equal(await b.textContent('.modal-actions button:not(.ghost)'), 'Propose swap');
      await b.click('.modal-actions button.ghost');
      await b.locator('.modal-bg').waitFor({ state: 'detached', ...WAIT });

      await atA.locator('[data-action=dispute]').click();
      for (const [page, other] of [
        [a, memberB],
        [b, memberA],
      ]) {
        await tab(page, 'disputes').locator('.pill.warn', { hasText: '1' }).waitFor(WAIT);
        await openTab(page, 'disputes');
        const disputed = cardOf(page, other.name);
        await disputed.locator('.badge.st-disputed').waitFor(WAIT);
        assert.equal(await disputed.locator('.badge').textContent(), 'disputed');
        assert.deepEqual(await buttonsOf(disputed), []);
      }
      await a.screenshot({ path: path.join(shotDir, 'tradeloop-disputes.png') });
    },
  );

  test(
    'odd entries in a browse answer are drawn as far as they go, without a page error',
    { timeout: 60000 },
    async () => {
      const errors = [];
      b.on('pageerror', (e) => errors.push(e.message));
      await b.route('**/api/swaps/available*', (route) =>
        route.fulfill({
          status: 200,
          contentType: 'application/json',
          headers: { 'Access-Control-Allow-Origin': new URL(site.url).origin },
          body: JSON.stringify({
            items: [
              {
                userId: 901,
                name: `Very ${'Long'.repeat(40)} Name`,
                trust: 250,
                quantity: 4,
                message: 'word '.repeat(120),
              },
              { userId: 902, name: 'No Numbers', trust: 'high', quantity: null, completed: 'x' },
              { name: 'Nobody To Propose To', trust: -20 },
              null,
            ],
          }),
        }),
      );
      await openTab(b, 'history');
      await openTab(b, 'browse');
      await board(b).locator('.swap-card', { hasText: 'Nobody To Propose To' }).waitFor(WAIT);
      assert.equal(await board(b).locator('.swap-main .swap-card').count(), 3);
      assert.deepEqual(await board(b).locator('.trust-val').allTextContents(), ['100', '0', '0']);
      assert.equal(await board(b).locator('.swap-card', { hasText: 'Nobody' }).locator('button').count(), 0);
      // Long texts stay inside their card, and cards inside the grid.
      const grid = await board(b).locator('.swap-grid').boundingBox();
      for (const card of await board(b).locator('.swap-grid .swap-card').all()) {
        const box = await card.boundingBox();
        assert.ok(box.x + box.width <= grid.x + grid.width + 1);
      }
      await b.screenshot({ path: path.join(shotDir, 'tradeloop-odd-entries.png') });
      await b.unroute('**/api/swaps/available*');
      assert.deepEqual(errors, []);
    },
  );

  test(
    'the board tab survives the frame’s tabs and starts on Browse at the next sign-in; a narrow window puts the availability card first',
    { timeout: 60000 },
    async () => {
      await a.click('.nav button:has-text("Lives")');
      await a.click('.nav button:has-text("Tradeloop")');
      assert.equal(await board(a).locator('.tabs button.on').getAttribute('data-tab'), 'disputes');

      await a.setViewportSize({ width: 800, height: 900 });
      const side = await board(a).locator('.swap-avail').boundingBox();
      const main = await board(a).locator('.swap-main').boundingBox();
      assert.ok(side.y + side.height <= main.y, 'the card stands above the board');
      assert.equal(Math.round(side.width), Math.round(main.width));
      await a.screenshot({ path: path.join(shotDir, 'tradeloop-narrow.png'), fullPage: true });
      await a.setViewportSize({ width: 1100, height: 720 });
      const wide = await board(a).locator('.swap-avail').boundingBox();
      assert.equal(Math.round(wide.width), 300);

      // A new sign-in starts the board afresh, on Browse, with the saved availability loaded.
      await a.click('header button.ghost');
      await a.waitForSelector('form.card.login', WAIT);
      await a.fill('#auth-email', memberA.email);
      await a.fill('#auth-password', memberA.password);
      await a.click('button[type=submit]');
      await a.waitForSelector('header .hdr-status', WAIT);
      await a.click('.nav button:has-text("Tradeloop")');
      assert.equal(await board(a).locator('.tabs button.on').getAttribute('data-tab'), 'browse');
      await a.waitForFunction(
        () => document.querySelector('#swap-avail-message')?.value === 'Same-tier subs, confirmed the same day',
        null,
        WAIT,
      );
      assert.equal(await a.inputValue('#swap-avail-quantity'), '3');
    },
  );
});
