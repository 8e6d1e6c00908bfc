// The client's AT-SPI tree as a screen reader reads it, through tests/support/atspi_probe.py.
// Needs a session bus (the layer runs under dbus-run-session); the bus activates the AT-SPI
// bus and registry when the client first asks for them.
//
//   const probe = await startProbe();
//   const tree = await probe.tree();            // { role, name, text, value, states, children }
//   await probe.cache();                        // names kept as a screen reader keeps them...
//   await probe.tree({ fresh: true });          // ...and asked anew, to compare
//   const nodes = flatten(tree);                // every node, depth first, showing ones by default
//   await probe.listen(); ...; const events = await probe.events();   // { type, role, live, added, ... }
//   const held = await probe.focused();         // every object holding the focused state
//   await probe.stop();
import { spawn } from 'node:child_process';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// Debian's own interpreter: the GObject bindings are installed for it, not for another one on PATH.
const PYTHON = '/usr/bin/python3';

export async function startProbe() {
  const child = spawn(PYTHON, [path.join(here, 'atspi_probe.py')], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr = (stderr + d).slice(-4000)));
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.resolve(JSON.parse(line)));
  child.once('exit', (code) => {
    for (const w of waiting.splice(0)) w.reject(new Error(`AT-SPI probe ended (${code}): ${stderr}`));
  });
  const next = () => new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  await next(); // ready
  const ask = async (request) => {
    const reply = next();
    child.stdin.write(JSON.stringify(request) + '\n');
    let timer;
    const late = new Promise((_, reject) => {
      timer = setTimeout(
        () => reject(new Error(`AT-SPI probe: no answer to ${request.op} within 60 s: ${stderr}`)),
        60000,
      );
    });
    const answer = await Promise.race([reply, late]).finally(() => clearTimeout(timer));
    if (answer.error) throw new Error(`AT-SPI probe: ${answer.error}`);
    return answer;
  };
  return {
    tree: async ({ fresh = false } = {}) => (await ask({ op: 'tree', fresh })).tree,
    listen: () => ask({ op: 'listen' }),
    cache: () => ask({ op: 'cache' }),
    events: async () => (await ask({ op: 'events' })).events,
    focused: async () => (await ask({ op: 'focused' })).focused,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        child.once('exit', () => {
          clearTimeout(timer);
          resolve();
        });
        child.stdin.end();
      }),
  };
}

/** Every node below `node`, depth first; nodes that are not showing (and their subtrees) are left out unless `all`. */
export function flatten(node, { all = false } = {}) {
  if (!node) return [];
  if (!all && !node.states.includes('showing')) return [];
  return [node, ...(node.children ?? []).flatMap((child) => flatten(child, { all }))];
}

/** The document of the main window: the page's tree. */
export function pageDocument(tree) {
  return (
    flatten(tree, { all: true }).find((node) => node.role === 'document web' && node.states.includes('showing')) ?? null
  );
}

// Roles a member can operate; each must carry a name.
export const CONTROL_ROLES = new Set([
  'push button',
  'toggle button',
  'check box',
  'radio button',
  'combo box',
  'entry',
  'password text',
  'spin button',
  'link',
  'page tab',
  'slider',
  'menu item',
  'switch',
]);

/** The page's controls that are showing, each with where it is for a failure's message. */
export function controls(tree) {
  return flatten(pageDocument(tree)).filter(
    (node) => CONTROL_ROLES.has(node.role) || node.states.includes('focusable'),
  );
}

/** All text the page's tree exposes, showing nodes only, joined by newlines. */
export function treeText(tree) {
  return flatten(pageDocument(tree))
    .map((node) => [node.name, node.text ?? ''].join('\n'))
    .join('\n')
    .replace(/\uFFFC/g, '');
}

/** The texts (not names) of the page's showing nodes, joined by newlines. */
export function textOf(tree) {
  return flatten(pageDocument(tree))
    .map((node) => node.text ?? '')
    .join('\n')
    .replace(/\uFFFC/g, '');
}

/** The first showing node whose role and name match (name: string or RegExp). */
export function findNode(tree, role, name) {
  const matches = (n) => (name instanceof RegExp ? name.test(n.name) : n.name === name);
  return flatten(pageDocument(tree)).find((node) => node.role === role && matches(node)) ?? null;
}
