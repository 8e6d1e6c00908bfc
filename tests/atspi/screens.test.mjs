// Every screen of the real client as a screen reader meets it: its AT-SPI tree, read under Xvfb
// on a session bus with the AT-SPI registry. Every control has a role and a name; texts that
// WebKitGTK would leave out (text-only flex items) are there; names kept as a screen reader
// keeps them (asked once, changed only by events) follow a language switch and a mode change;
// a toggle keeps its name and flips its state; each message raises an event on its live region;
// focus follows a window activation and Tab onto the page's controls.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { controls, findNode, flatten, pageDocument, startProbe, textOf, treeText } from '../support/atspi.mjs';
import { startDevserver } from '../support/devserver.mjs';
import { click, fill } from '../support/pageInput.mjs';
import { launchShell } from '../support/shell.mjs';
import { until } from '../support/until.mjs';
import { focusWindow, otherApplication, pressKeys, windowByRole } from '../support/xfocus.mjs';

const describeNode = (n) => `${n.role} "${n.name}" [${n.states.join(',')}]`;

describe('the accessibility tree of every screen', () => {
  let server;
  let app;
  let probe;

  // The tree once it satisfies `check` (which returns a truthy value), read afresh each time.
  const treeWhen = (check, what, timeout = 20000) =>
    until(
      async () => {
        const tree = await probe.tree({ fresh: true });
        return check(tree) ? tree : null;
      },
      what,
      timeout,
    );

  /** Every showing control has a role and a name. */
  const assertNamed = (tree, screen) => {
    const unnamed = controls(tree).filter((n) => !n.role || n.role === 'unknown' || n.name.trim() === '');
    assert.deepEqual(unnamed.map(describeNode), [], `${screen}: controls without a name`);
  };

  /**
   * After a change that `shown` (a text the page now shows) marks as drawn: the names a screen
   * reader holds (kept, never asked again) are the names shown (asked anew). Only texts are
   * polled, as a name asked for before the comparison would be asked afresh.
   */
  const assertNamesFollow = async (shown, screen) => {
    const held = await until(async () => {
      const tree = await probe.tree();
      return textOf(tree).includes(shown) ? tree : null;
    }, `"${shown}" on ${screen}`);
    const fresh = await probe.tree({ fresh: true });
    const names = (tree) => controls(tree).map((n) => `${n.role} "${n.name}"`);
    assert.deepEqual(names(held), names(fresh), `${screen}: stale names`);
    return fresh;
  };

  /** Waits for a message matching `text` inserted into a live region of the given politeness. */
  const announced = (live, text, what) =>
    until(async () => {
      await probe.tree(); // the region's objects exist once the tree was read
      return (await probe.events()).find(
        (e) => e.type.startsWith('object:children-changed:add') && e.live === live && text.test(e.added?.text ?? ''),
      );
    }, `an AT-SPI event announcing ${what}`);

  before(
    async () => {
      // With approval on, a new account waits: the pending notice is one of the messages.
      server = await startDevserver({ fixedPorts: true, seed: true, approval: 'on' });
      for (const email of ['ana@lumora.test', 'bruno@lumora.test']) await server.admin('presence', email, 'on');
      app = await launchShell();
      probe = await startProbe();
      await app.waitFor('return !!document.querySelector("#auth-email")', { timeout: 20000 });
      await until(async () => (await probe.tree()) !== null, 'the client on the AT-SPI bus');
      await probe.cache();
      await probe.listen();
    },
    { timeout: 90000 },
  );
  // Every step runs whatever the one before did, so that nothing is left running.
  after(
    async () => {
      const steps = [() => probe?.stop(), () => app?.quit(), () => server?.stop()];
      const failures = [];
      for (const step of steps)
        await Promise.resolve()
          .then(step)
          .catch((error) => failures.push(error));
      if (failures.length > 0) throw failures[0];
    },
    { timeout: 60000 },
  );

  test('sign-in and registration', { timeout: 120000 }, async () => {
    let tree = await treeWhen((t) => findNode(t, 'push button', 'Sign in'), 'the sign-in screen in English');
    assertNamed(tree, 'sign-in');
    assert.deepEqual(
      controls(tree)
        .filter((n) => n.states.includes('invalid'))
        .map(describeNode),
      [],
      'no field is invalid before anything is typed',
    );

    await click(app, '.flag-btn[title="Português"]');
    tree = await assertNamesFollow('Entre para começar a assistir às lives.', 'sign-in in Portuguese');
    assert.ok(findNode(tree, 'push button', 'Entrar'), 'the submit button in Portuguese');
    assert.ok(findNode(tree, 'push button', 'Criar uma conta'), 'the switch link in Portuguese');

    await click(app, '.switch a');
    tree = await assertNamesFollow('Leva 10 segundos.', 'registration');
    assert.ok(findNode(tree, 'push button', 'Criar conta'), 'the submit button says what it does');
    assertNamed(tree, 'registration');

    await probe.events();
    await fill(app, '#auth-name', 'Nova Pessoa');
    await fill(app, '#auth-email', 'nova@example.test');
    await fill(app, '#auth-password', 'secret12');
    await click(app, 'form button[type=submit]');
    await announced('polite', /./, 'the pending-approval notice');

    await probe.events();
    await fill(app, '#auth-password', 'not-her-password');
    await click(app, 'form button[type=submit]');
    await announced('assertive', /./, 'the refused sign-in');
    // The same refusal again is a new message.
    await app.waitFor(`return !document.querySelector('form button[type=submit]').disabled`);
    await probe.events();
    await click(app, 'form button[type=submit]');
    await announced('assertive', /./, 'the refusal repeated');

    await click(app, '.flag-btn[title="English"]');
    await treeWhen((t) => findNode(t, 'push button', 'Sign in'), 'the sign-in screen in English again');
  });

  test('the lives pane', { timeout: 120000 }, async () => {
    const demo = server.accounts[0];
    await fill(app, '#auth-email', demo.email);
    await fill(app, '#auth-password', demo.password);
    await click(app, 'form button[type=submit]');
    await app.waitFor('return document.querySelectorAll("[data-pane=lives] .mv-card").length >= 2', {
      timeout: 30000,
    });
    const tiles = await app.executeScript('return document.querySelectorAll("[data-pane=lives] .mv-card").length');
    const tree = await treeWhen(
      (t) => (treeText(t).match(/^\d{1,3}(\.\d{3})*$/gm) ?? []).length >= tiles,
      'every tile with its viewer count',
    );
    assertNamed(tree, 'lives');
    const text = treeText(tree);
    assert.match(text, /^● \d+ online$/m, 'the online pill');
    assert.match(text, new RegExp(`^${tiles} live$`, 'm'), 'the live pill');

    // The mute toggle: one name, its pressed state flips.
    const mute = findNode(tree, 'toggle button', 'Mute');
    assert.ok(mute?.states.includes('pressed'), 'muted at first, named Mute');
    await probe.events();
    await click(app, '.mv-controls .ctl[aria-pressed]');
    const after = await treeWhen(
      (t) => findNode(t, 'toggle button', 'Mute') && !findNode(t, 'toggle button', 'Mute').states.includes('pressed'),
      'the toggle not pressed',
    );
    assert.ok(findNode(after, 'toggle button', 'Mute'));
    await click(app, '.mv-controls .ctl[aria-pressed]');

    await click(app, '.flag-btn[title="Español"]');
    await assertNamesFollow(
      'Los directos de los usuarios en línea aparecen abajo automáticamente.',
      'lives in Spanish',
    );
    await click(app, '.flag-btn[title="English"]');
    await treeWhen((t) => findNode(t, 'push button', 'Profile'), 'English again');
  });

  test('the Tradeloop board on every tab, and its dialog', { timeout: 120000 }, async () => {
    await click(app, '.nav button[data-tab=swap]');
    let tree = await treeWhen((t) => findNode(t, 'level bar', 'Trust'), 'the browse list with trust meters');
    assertNamed(tree, 'browse');
    const text = treeText(tree);
    assert.match(text, /Lumora does not sell, buy or deliver subs/, 'the disclaimer');
    assert.match(text, /^localhost\/anaplays$/m, "a member's Kick line");
    const meters = flatten(pageDocument(tree)).filter((n) => n.role === 'level bar');
    assert.ok(meters.length > 0 && meters.every((m) => m.value && m.value.max === 100), 'trust meters with values');
    assert.ok(findNode(tree, 'push button', 'Propose swap: Ana Ribeiro'), 'a Propose button names its member');

    for (const tab of ['active', 'history', 'disputes']) {
      await click(app, `[data-pane=swap] .tabs button[data-tab=${tab}]`);
      await app.waitFor(`return !!document.querySelector('[data-pane=swap] .tabs button.on[data-tab=${tab}]')`);
      assertNamed(await probe.tree({ fresh: true }), `tradeloop ${tab}`);
    }
    await click(app, '[data-pane=swap] .tabs button[data-tab=browse]');

    // Ana already has a swap in progress with the demo member, so the server refuses.
    await app.waitFor(`return !!document.querySelector('[data-pane=swap] .swap-card button.btn-ico')`);
    await app.executeScript(`[...document.querySelectorAll('[data-pane=swap] .swap-card')]
      .find((c) => c.textContent.includes('Ana Ribeiro')).querySelector('button.btn-ico').click();`);
    tree = await treeWhen((t) => flatten(pageDocument(t)).some((n) => n.role === 'dialog'), 'the propose dialog');
    const dialog = flatten(pageDocument(tree)).find((n) => n.role === 'dialog');
    assert.equal(dialog.name, 'Propose a sub swap');
    assert.match(dialog.description, /Ana Ribeiro/, 'the dialog says whom');
    assert.match(dialog.description, /Arrange first/, 'the dialog says the warning');
    assertNamed(tree, 'propose dialog');
    assert.ok(
      findNode(tree, 'entry', 'Number of subs'),
      `the quantity field, without the "*": ${controls(tree).map(describeNode)}`,
    );
    await probe.events();
    await click(app, '.modal-actions button.swap-send');
    await announced('assertive', /./, 'the refused proposal');
    assertNamed(await probe.tree({ fresh: true }), 'propose dialog refused');
    await click(app, '.modal-actions button.ghost');
  });

  test('the profile and the password form', { timeout: 120000 }, async () => {
    await click(app, '.nav button[data-tab=profile]');
    await app.waitFor('return !!document.querySelector(".stat-cards")', { timeout: 20000 });
    const tree = await treeWhen((t) => findNode(t, 'password text', 'Current password'), 'the password form');
    assertNamed(tree, 'profile');
    assert.deepEqual(
      controls(tree)
        .filter((n) => n.states.includes('invalid'))
        .map(describeNode),
      [],
      'no field is invalid before anything is typed',
    );
    await probe.events();
    await fill(app, '#pw-current', 'not-the-password');
    await fill(app, '#pw-next', 'secret12');
    await fill(app, '#pw-confirmation', 'secret1');
    await announced('polite', /^Passwords do not match\.$/, 'the password hint');
    await fill(app, '#pw-confirmation', 'secret12');
    await announced('polite', /Passwords match\.$/, 'the next hint');
    await probe.events();
    await click(app, '.pw-row button');
    await announced('polite', /./, 'the refused change');
  });

  // Focus as a screen reader follows it: its focus events. Each one after a window activation or
  // a Tab lands on a showing object of the page, never on the window's own filler. (A control
  // may be focusable and disabled: Save before the form is complete.)
  const focusEvents = (events) => events.filter((e) => e.type === 'object:state-changed:focused' && e.detail1 === 1);
  const describeEvent = (e) => `${e.role} "${e.name}" [${e.states.join(',')}] in ${e.ancestors.join(' < ')}`;
  const assertOnPage = (events, what) => {
    const astray = focusEvents(events).filter(
      (e) => !e.ancestors.includes('document web') || !e.states.includes('showing'),
    );
    assert.deepEqual(astray.map(describeEvent), [], `${what}: focus reported off the page`);
  };
  // The focused control, named the same each time it is met: a number it keeps, and its text.
  const activeControl = () =>
    app.executeScript(`const at = document.activeElement;
      if (!at || at === document.body) return null;
      const ids = (window.__stopIds ??= new WeakMap());
      if (!ids.has(at)) ids.set(at, (window.__stopCount = (window.__stopCount ?? 0) + 1));
      const label = (at.getAttribute('aria-label') || at.title || at.textContent || '').trim().slice(0, 30);
      return ids.get(at) + ' ' + (at.id || at.tagName.toLowerCase()) + ' "' + label + '"';`);

  test('focus after a window activation lands on the control left', { timeout: 60000 }, async () => {
    const main = windowByRole(app.display, 'main');
    focusWindow(app.display, main);
    await app.executeScript(`document.querySelector('#pw-current').focus()`);
    const other = await otherApplication(app.display);
    try {
      // Alt-Tab to another program and back.
      focusWindow(app.display, other.id);
      await app.waitFor('return !document.hasFocus()');
      await probe.events();
      focusWindow(app.display, main);
      const seen = [];
      const landed = await until(async () => {
        seen.push(...(await probe.events()));
        return focusEvents(seen).find((e) => e.name === 'Current password');
      }, 'a focus event on the field left').catch((error) => {
        throw new Error(`${error.message}; focus events: ${focusEvents(seen).map(describeEvent).join('; ')}`);
      });
      assert.equal(landed.role, 'password text');
      assert.ok(landed.states.includes('sensitive'), describeEvent(landed));
      const held = await probe.focused();
      assert.ok(
        held.some((n) => n.name === 'Current password' && n.states.includes('showing')),
        `the field holds the focus: ${held.map((n) => `${n.role} "${n.name}" [${n.states}]`)}`,
      );
      // A key after the activation reaches the page (not the screen reader), and by then all
      // that the activation raised has been sent.
      pressKeys(app.display, main, 'Tab');
      await app.waitFor(`return document.activeElement.id === 'pw-next'`);
      await until(async () => {
        seen.push(...(await probe.events()));
        return focusEvents(seen).some((e) => e.name !== 'Current password');
      }, 'a focus event on the next field');
      assert.ok(
        seen.some((e) => e.type === 'window:activate'),
        'the window was activated',
      );
      assertOnPage(seen, 'activation');
    } finally {
      await other.stop();
    }
  });

  test(
    'Tab goes round the page from its last control to its first, never onto the window',
    { timeout: 90000 },
    async () => {
      const main = windowByRole(app.display, 'main');
      const start = await activeControl();
      assert.ok(start, 'a control has the focus');
      await probe.events();
      const stops = [];
      const seen = [];
      for (let at = start; stops.length === 0 || at !== start;) {
        assert.ok(stops.length < 80, `Tab never came back to ${start}: ${stops.join(', ')}`);
        pressKeys(app.display, main, 'Tab');
        // A stop outside the page leaves the page's focus where it was, or on no control.
        const next = await until(
          async () => {
            const now = await activeControl();
            return now && now !== at ? now : null;
          },
          `the Tab stop after ${at} (stops so far: ${stops.join(', ')})`,
        );
        await until(async () => {
          seen.push(...(await probe.events()));
          return focusEvents(seen).length > stops.length;
        }, `a focus event for ${next}`);
        stops.push(next);
        at = next;
      }
      assert.ok(stops.length > 3, `the page's stops: ${stops}`);
      assertOnPage(seen, 'Tab round the page');
    },
  );
});
