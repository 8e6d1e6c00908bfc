// axe-core, from the page's toolchain, run inside a page of either browser layer.
//
//   const found = await axeInPage(page);     // Chromium, through Playwright
//   const found = await axeInShell(app);     // the shell, through WebDriver
//   blocking(found)            // the violations of impact serious or critical
//   tally(found)               // { serious: 1, moderate: 2, ... }
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const requireFromUi = createRequire(path.join(repoRoot, 'ui/package.json'));

let source;
export async function axeSource() {
  source ??= await readFile(requireFromUi.resolve('axe-core/axe.min.js'), 'utf8');
  return source;
}

// WCAG 2.0 to 2.2, levels A and AA, and axe's best practices (these are moderate or minor, so
// they are counted but never block).
const OPTIONS = {
  runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] },
  resultTypes: ['violations'],
  // The tiles' embedded pages are other sites' documents, hidden on purpose and out of reach.
  iframes: false,
};

// Each violation cut down to what a report needs: rule, impact, how many elements, and a few
// of them by selector.
const REDUCE = `(result) => result.violations.map((v) => ({
  id: v.id,
  impact: v.impact,
  nodes: v.nodes.length,
  targets: v.nodes.slice(0, 4).map((n) => n.target.join(' ')),
}))`;

/** Playwright: loads axe into the page once and checks the whole document. */
export async function axeInPage(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object')))
    await page.addScriptTag({ content: await axeSource() });
  return page.evaluate(`window.axe.run(document, ${JSON.stringify(OPTIONS)}).then(${REDUCE})`);
}

/** The shell, through WebDriver: the same, as a script body (no eval, whatever the page allows). */
export async function axeInShell(app) {
  if (!(await app.executeScript('return typeof window.axe === "object"')))
    await app.executeScript(`${await axeSource()}\n;return typeof window.axe;`);
  const found = await app.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.axe.run(document, ${JSON.stringify(OPTIONS)}).then(
      (result) => done((${REDUCE})(result)),
      (e) => done({ error: String(e) }));`);
  if (found.error) throw new Error(`axe: ${found.error}`);
  return found;
}

export const blocking = (violations) => violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');

export function tally(violations) {
  const counts = { critical: 0, serious: 0, moderate: 0, minor: 0 };
  for (const v of violations) counts[v.impact] = (counts[v.impact] ?? 0) + 1;
  return counts;
}
