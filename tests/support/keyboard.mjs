// Real key presses in the shell through WebDriver actions, and where focus is after them.
//
//   await press(app, 'Tab');  await press(app, 'Shift+Tab');  await type(app, 'secret12');
//   const where = await focused(app);   // { tag, id, tab, text, inDialog, ... } of the focused element
//   const path = await tabTo(app, '.flag-btn[title="Español"]');   // Tab until there; every stop seen
import assert from 'node:assert/strict';

export const KEYS = {
  Tab: '\uE004',
  Enter: '\uE007',
  Escape: '\uE00C',
  Space: ' ',
  Shift: '\uE008',
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  Home: '\uE011',
  End: '\uE010',
};

const code = (name) => KEYS[name] ?? name;

/** One key or a chord such as "Shift+Tab", pressed and released. */
export async function press(app, chord) {
  const keys = chord.split('+').map(code);
  const actions = [
    ...keys.map((value) => ({ type: 'keyDown', value })),
    ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
  ];
  await app.actions([{ type: 'key', id: 'keyboard', actions }]);
}

export async function type(app, text) {
  const actions = [...text].flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  await app.actions([{ type: 'key', id: 'keyboard', actions }]);
}

// The focused element, described well enough to say where it is.
const FOCUSED = `const el = document.activeElement;
  if (!el || el === document.body) return { tag: 'BODY' };
  return {
    tag: el.tagName,
    id: el.id,
    tab: el.dataset.tab ?? null,
    role: el.getAttribute('role'),
    title: el.getAttribute('title'),
    text: el.textContent.trim().slice(0, 60),
    card: el.closest('.swap-card')?.querySelector('.swap-name')?.textContent ?? null,
    inDialog: !!el.closest('dialog[open]'),
    matches: arguments[0] ? el.matches(arguments[0]) : false,
  };`;

export const focused = (app, selector = '') => app.executeScript(FOCUSED, selector);

/**
 * Presses Tab (or Shift+Tab) until the focused element matches `selector`; returns every stop on
 * the way. Focus must never land in a frame or a video on the way.
 */
export async function tabTo(app, selector, { back = false, max = 40 } = {}) {
  const stops = [];
  for (let i = 0; i < max; i += 1) {
    await press(app, back ? 'Shift+Tab' : 'Tab');
    const at = await focused(app, selector);
    stops.push(at);
    assert.ok(!['IFRAME', 'VIDEO'].includes(at.tag), `focus went into a tile: ${JSON.stringify(stops)}`);
    if (at.matches) return stops;
  }
  assert.fail(`no ${selector} within ${max} presses: ${JSON.stringify(stops)}`);
}
