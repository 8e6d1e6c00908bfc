// happy-dom follows a link while the click is still bubbling, before window listeners could stop it.
// @vitest-environment-options {"settings": {"navigation": {"disableMainFrameNavigation": true, "disableChildPageNavigation": true}}}
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import linkClickScript from '../../shell/opener/link_click.js?raw';
import type { LowBridge } from './bridgeTypes';

// The shell injects this script as plain text into every page; run it the same way, once.
beforeAll(() => {
  new Function(linkClickScript)();
});

function installBridge() {
  const opened: unknown[] = [];
  const bridge: LowBridge = {
    invoke: (cmd, args = {}) => {
      if (cmd === 'openExternal') opened.push(args);
      // Refusals (auxiliary window, opener allow-list) must stay inside the script.
      return Promise.reject('Not allowed to open url');
    },
    callback: () => 1,
    uncallback: () => {},
  };
  (window as { __LUMORA__?: LowBridge }).__LUMORA__ = bridge;
  return opened;
}

afterEach(() => {
  delete (window as { __LUMORA__?: LowBridge }).__LUMORA__;
  document.body.replaceChildren();
});

function link(href: string | null, target?: string): HTMLAnchorElement {
  const a = document.createElement('a');
  if (href !== null) a.setAttribute('href', href);
  if (target) a.setAttribute('target', target);
  a.textContent = 'link';
  document.body.append(a);
  return a;
}

function childOf(a: Element): Element {
  const span = document.createElement('span');
  a.append(span);
  return span;
}

// Anchor and clicked element both inside an open shadow root.
function inShadowRoot(href: string, target?: string): Element {
  const host = document.createElement('div');
  document.body.append(host);
  const root = host.attachShadow({ mode: 'open' });
  const a = document.createElement('a');
  a.setAttribute('href', href);
  if (target) a.setAttribute('target', target);
  root.append(a);
  return childOf(a);
}

// Light-DOM anchor around a component whose clicked element lives in its shadow root.
function throughShadowHost(href: string, target?: string): Element {
  const a = link(href, target);
  const host = document.createElement('div');
  a.append(host);
  const inner = document.createElement('b');
  host.attachShadow({ mode: 'open' }).append(inner);
  return inner;
}

function svgLink(href: string, target: string): Element {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  const a = document.createElementNS('http://www.w3.org/2000/svg', 'a');
  a.setAttribute('href', href);
  a.setAttribute('target', target);
  svg.append(a);
  document.body.append(svg);
  return a;
}

interface Case {
  name: string;
  make: () => Element;
  init?: MouseEventInit;
  cancelledBefore?: boolean;
  opens: string | null;
}

const url = 'https://kick.com/someone';

const cases: Case[] = [
  { name: 'target _blank, primary button', make: () => link(url, '_blank'), opens: url },
  { name: 'target _blank, middle button', make: () => link(url, '_blank'), init: { button: 1 }, opens: null },
  { name: 'target _blank, secondary button', make: () => link(url, '_blank'), init: { button: 2 }, opens: null },
  { name: 'target _blank with Alt', make: () => link(url, '_blank'), init: { altKey: true }, opens: null },
  { name: 'target _blank with Meta', make: () => link(url, '_blank'), init: { metaKey: true }, opens: null },
  { name: 'target _blank, already cancelled', make: () => link(url, '_blank'), cancelledBefore: true, opens: null },
  { name: 'ordinary link, plain click', make: () => link(url), opens: null },
  { name: 'target _self, plain click', make: () => link(url, '_self'), opens: null },
  { name: 'ordinary link with Ctrl', make: () => link(url), init: { ctrlKey: true }, opens: url },
  { name: 'ordinary link with Shift', make: () => link(url), init: { shiftKey: true }, opens: url },
  {
    name: 'ordinary link with Ctrl and Alt',
    make: () => link(url),
    init: { ctrlKey: true, altKey: true },
    opens: null,
  },
  {
    name: 'http link',
    make: () => link('http://example.test/a?b=1#c', '_blank'),
    opens: 'http://example.test/a?b=1#c',
  },
  {
    name: 'mailto link',
    make: () => link('mailto:someone@example.test', '_blank'),
    opens: 'mailto:someone@example.test',
  },
  {
    name: 'tel link with Ctrl',
    make: () => link('tel:+15551234567'),
    init: { ctrlKey: true },
    opens: 'tel:+15551234567',
  },
  {
    name: 'relative href, resolved against the document',
    make: () => link('/channel/x', '_blank'),
    opens: new URL('/channel/x', document.baseURI).href,
  },
  { name: 'javascript: link', make: () => link('javascript:alert(1)', '_blank'), opens: null },
  { name: 'JavaScript: in mixed case', make: () => link('JavaScript:alert(1)', '_blank'), opens: null },
  { name: 'ftp link', make: () => link('ftp://example.test/file', '_blank'), opens: null },
  { name: 'file link with Ctrl', make: () => link('file:///etc/passwd'), init: { ctrlKey: true }, opens: null },
  { name: 'data link', make: () => link('data:text/html,<p>x</p>', '_blank'), opens: null },
  { name: 'custom scheme', make: () => link('lumora://app/', '_blank'), opens: null },
  { name: 'unparsable href', make: () => link('https://exa mple[.test', '_blank'), opens: null },
  { name: 'anchor without href', make: () => link(null, '_blank'), opens: null },
  { name: 'click on a child of the anchor', make: () => childOf(link(url, '_blank')), opens: url },
  { name: 'click inside an open shadow root', make: () => inShadowRoot(url, '_blank'), opens: url },
  {
    name: 'shadow-root anchor, middle button',
    make: () => inShadowRoot(url, '_blank'),
    init: { button: 1 },
    opens: null,
  },
  { name: 'anchor around a shadow host', make: () => throughShadowHost(url, '_blank'), opens: url },
  { name: 'SVG anchor with target _blank', make: () => svgLink(url, '_blank'), opens: url },
  {
    name: 'no anchor at all',
    make: () => document.body.appendChild(document.createElement('button')),
    init: { ctrlKey: true },
    opens: null,
  },
];

describe('link-click script', () => {
  it.each(cases)('$name', async ({ make, init, cancelledBefore, opens }) => {
    const opened = installBridge();
    const clicked = make();
    if (cancelledBefore) clicked.addEventListener('click', (e) => e.preventDefault());

    // Runs after the script's window listener: note its decision, then stop any navigation.
    let intercepted = false;
    const observe = (e: Event) => {
      intercepted = e.defaultPrevented;
      e.preventDefault();
    };
    window.addEventListener('click', observe);
    try {
      clicked.dispatchEvent(
        new MouseEvent('click', { bubbles: true, cancelable: true, composed: true, button: 0, ...init }),
      );
    } finally {
      window.removeEventListener('click', observe);
    }
    await Promise.resolve();

    expect(opened).toEqual(opens === null ? [] : [{ url: opens }]);
    if (!cancelledBefore) expect(intercepted).toBe(opens !== null);
  });

  it('cancels the click even without a bridge, as in a page that cannot call', () => {
    const a = link(url, '_blank');
    let intercepted = false;
    const observe = (e: Event) => {
      intercepted = e.defaultPrevented;
      e.preventDefault();
    };
    window.addEventListener('click', observe);
    a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, composed: true }));
    window.removeEventListener('click', observe);
    expect(intercepted).toBe(true);
  });
});
