// The Kick card outside the shell: connect opens the sign-in page in a new tab that cannot reach
// back into the page, and the card shows the link at a later read; no window is closed.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchChromium, servePage } from '../support/chromium.mjs';
import { startDevserver } from '../support/devserver.mjs';

const WAIT = { timeout: 30000 };

describe('Kick card in a browser', () => {
  let site;
  let server;
  let browser;
  before(async () => {
    site = await servePage();
    server = await startDevserver({ fixedPorts: true, seed: true });
    browser = await launchChromium({ locale: 'en-US' });
  });
  after(async () => {
    await browser?.close();
    await server?.stop();
    await site?.close();
  });

  test('links through a new tab and shows the channel at the next read', { timeout: 90000 }, async () => {
    const page = await browser.newPage();
    await page.goto(site.url);
    await page.fill('#auth-email', server.accounts[0].email);
    await page.fill('#auth-password', server.accounts[0].password);
    await page.click('button[type=submit]');
    await page.waitForSelector('.kick-card button.btn-kick:not([disabled])', WAIT);

    const [tab] = await Promise.all([browser.context.waitForEvent('page'), page.click('.kick-card button.btn-kick')]);
    await tab.waitForSelector('#username', WAIT);
    assert.match(tab.url(), new RegExp(`^${server.kickUrl}/oauth/authorize\\?state=`));
    assert.equal(await tab.evaluate(() => window.opener), null);

    await tab.fill('#username', 'browser_kick');
    await tab.click('#submit');
    await tab.waitForSelector('#result', WAIT);

    // Without focus coming back, the 5 s timer finds the link.
    await page.waitForSelector('.kick-card.is-on .kick-channel', { timeout: 8000 });
    assert.equal(await page.textContent('.kick-card .kick-channel-id b'), '@browser_kick');
    assert.equal(tab.isClosed(), false);
    assert.equal(await page.$('.kick-card .kick-error'), null);
  });
});
