// Where the page's main thread spends its time: every callback the page hands to a timer, an
// animation frame, an event listener or a request's handler is wrapped and timed, keyed by
// the place in the page's scripts that handed it over; beside it, the web process's threads'
// CPU from /proc, the main thread's (its busy share: script, style, layout, paint, GC) apart.
// Installed before the page signs in, so the player module's timers are caught too.
import { readFile, readdir } from 'node:fs/promises';

import { TICKS_PER_SECOND } from '../support/procs.mjs';

export const PROFILE_PROBE = `if (!window.__prof) {
  const prof = (window.__prof = { by: new Map(), top: 0, from: performance.now() });
  let depth = 0;
  // The first two frames in the page's own files, as name@file:line.
  const site = () => {
    const frames = String(new Error().stack || '').split('\\n').filter((l) => l.includes('/assets/'));
    return frames.slice(0, 2).map((l) => l.replace(/^(.*@)?.*\\/assets\\//, (m, at) => at || '')).join(' < ') || '?';
  };
  const add = (key, ms) => {
    const e = prof.by.get(key) ?? { n: 0, ms: 0 };
    e.n += 1;
    e.ms += ms;
    prof.by.set(key, e);
  };
  const wrap = (kind, fn) => {
    if (typeof fn !== 'function') return fn;
    const key = kind + ' ' + site();
    return function (...args) {
      const t = performance.now();
      depth += 1;
      try {
        return fn.apply(this, args);
      } finally {
        depth -= 1;
        const ms = performance.now() - t;
        add(key, ms);
        if (depth === 0) prof.top += ms;
      }
    };
  };
  for (const name of ['setTimeout', 'setInterval']) {
    const orig = window[name];
    window[name] = function (fn, ms, ...rest) { return orig.call(window, wrap(name + '(' + (ms | 0) + ')', fn), ms, ...rest); };
  }
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = (fn) => raf.call(window, wrap('frame', fn));
  const wrapped = new WeakMap();
  const addL = EventTarget.prototype.addEventListener;
  const removeL = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (type, fn, opts) {
    if (typeof fn !== 'function') return addL.call(this, type, fn, opts);
    let byType = wrapped.get(fn);
    if (!byType) wrapped.set(fn, (byType = new Map()));
    const target = (this && this.constructor && this.constructor.name) || '?';
    if (!byType.has(type)) byType.set(type, wrap(target + '.' + type, fn));
    return addL.call(this, type, byType.get(type), opts);
  };
  EventTarget.prototype.removeEventListener = function (type, fn, opts) {
    const w = typeof fn === 'function' ? wrapped.get(fn)?.get(type) : undefined;
    return removeL.call(this, type, w ?? fn, opts);
  };
  for (const [proto, names] of [[XMLHttpRequest.prototype, ['onreadystatechange', 'onprogress', 'onload']]]) {
    for (const name of names) {
      let owner = proto;
      while (owner && !Object.getOwnPropertyDescriptor(owner, name)) owner = Object.getPrototypeOf(owner);
      const d = owner && Object.getOwnPropertyDescriptor(owner, name);
      if (!d || !d.set) continue;
      Object.defineProperty(proto, name, { configurable: true, get: d.get, set(fn) { d.set.call(this, wrap('xhr.' + name, fn)); } });
    }
  }
  for (const name of ['appendBuffer', 'remove']) {
    const orig = SourceBuffer.prototype[name];
    SourceBuffer.prototype[name] = function (...a) {
      const t = performance.now();
      try { return orig.apply(this, a); } finally { add('(inside) SourceBuffer.' + name, performance.now() - t); }
    };
  }
  prof.reset = () => { prof.by.clear(); prof.top = 0; prof.from = performance.now(); };
  prof.report = () => {
    const secs = (performance.now() - prof.from) / 1000;
    const rows = [...prof.by].map(([key, e]) => ({ key, n: e.n / secs, ms: e.ms / secs })).sort((a, b) => b.ms - a.ms);
    return { secs, topMsPerSec: prof.top / secs, rows: rows.slice(0, 25) };
  };
}`;

async function threadTicks(pid) {
  const out = new Map();
  for (const tid of await readdir(`/proc/${pid}/task`).catch(() => [])) {
    const text = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => null);
    if (!text) continue;
    const name = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
    const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
    out.set(tid, { name, main: tid === String(pid), ticks: Number(f[11]) + Number(f[12]) });
  }
  return out;
}

/** The web process in `pids` (the one whose threads' CPU is read). */
export async function webProcessOf(pids) {
  for (const pid of pids) {
    const comm = await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '');
    if (comm.startsWith('WebKitWebProces')) return pid;
  }
  return null;
}

/** Starts reading the web process's threads; the returned function gives each's share of a core since. */
export async function threadMeter(pid) {
  const before = await threadTicks(pid);
  const at = Date.now();
  return async () => {
    const secs = (Date.now() - at) / 1000;
    const after = await threadTicks(pid);
    const byName = new Map();
    let main = 0;
    for (const [tid, t] of after) {
      const share = (t.ticks - (before.get(tid)?.ticks ?? 0)) / TICKS_PER_SECOND / secs;
      if (t.main) main = share;
      else byName.set(t.name, (byName.get(t.name) ?? 0) + share);
    }
    return { main, others: [...byName].sort((a, b) => b[1] - a[1]).slice(0, 8) };
  };
}

export function printProfile(label, page, threads) {
  console.log(
    `  profile ${label}: main thread ${(threads.main * 100).toFixed(0)} % of a core, in callbacks the page handed over ${page.topMsPerSec.toFixed(0)} ms/s`,
  );
  for (const r of page.rows)
    console.log(`    ${r.ms.toFixed(1).padStart(7)} ms/s ${r.n.toFixed(0).padStart(6)}/s  ${r.key}`);
  console.log(`    other threads: ${threads.others.map(([n, s]) => `${n} ${(s * 100).toFixed(0)} %`).join(', ')}`);
}
