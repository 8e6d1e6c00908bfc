// Drives the live network of a running dev server for the live viewer's end-to-end tests:
// members who go live, leave, change order; the Kick stand-in's request counts and live windows.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import path from 'node:path';

import { devCertPath } from './devserver.mjs';
import { launchShell } from './shell.mjs';
import { signIn } from './signIn.mjs';

const ca = readFileSync(devCertPath);

// The seeded members who stream, as the live tests bring them online.
export const SEEDED_STREAMERS = [
  { email: 'ana@lumora.test', slug: 'anaplays' },
  { email: 'bruno@lumora.test', slug: 'brunolive' },
  { email: 'carla@lumora.test', slug: 'carla_gg' },
];

// Each tile's video: an id per element (a rebuilt player has a new one), its clock, its height.
const TILE_SAMPLE = `window.__ids ??= 0;
return [...document.querySelectorAll('[data-pane="lives"] .mv-card')].map((card) => {
  const v = card.querySelector('video');
  if (v && !v.__id) v.__id = ++window.__ids;
  return { slug: card.dataset.slug, id: v ? v.__id : null, time: v ? v.currentTime : null, height: v ? v.videoHeight : null };
});`;
export const sampleTiles = (app) => app.executeScript(TILE_SAMPLE);

// Media time each tile played, read every 100 ms in the page: the same element's clock moving
// forward, never faster than the wall clock (a seek or a jump to the live edge is not play). A
// rebuilt player counts from its first step, so a rebuild costs only the time it really stood
// still. startPlayMeter starts the count again from 0; playedSoFar answers { slug: seconds }.
export const startPlayMeter = (app) =>
  app.executeScript(`window.__played = {};
if (!window.__playMeter) {
  const last = new Map();
  window.__playMeter = setInterval(() => {
    const now = performance.now();
    for (const card of document.querySelectorAll('[data-pane="lives"] .mv-card')) {
      const v = card.querySelector('video');
      if (!v) continue;
      const slug = card.dataset.slug;
      const prev = last.get(slug);
      if (prev && prev.v === v && v.currentTime > prev.time)
        window.__played[slug] = (window.__played[slug] ?? 0) + Math.min(v.currentTime - prev.time, (now - prev.at) / 1000);
      last.set(slug, { v, time: v.currentTime, at: now });
    }
  }, 100);
}`);
export const playedSoFar = (app) => app.executeScript('return window.__played');

// Keeps the page's "[hls] " console lines in window.__hlsLines, for the test to read.
export const keepHlsLines = (app) =>
  app.executeScript(`window.__hlsLines = [];
    const log = console.log.bind(console);
    console.log = (...a) => { const line = a.join(' '); if (line.startsWith('[hls] ')) window.__hlsLines.push(line); log(...a); };`);

function https(method, url, body) {
  return new Promise((resolve, reject) => {
    const payload = body === undefined ? undefined : JSON.stringify(body);
    const req = request(
      url,
      {
        method,
        ca,
        headers: payload ? { 'content-type': 'application/json' } : {},
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (text += d));
        res.on('end', () =>
          resolve({
            status: res.statusCode,
            text,
            json: /json/.test(res.headers['content-type'] ?? '') ? JSON.parse(text) : undefined,
          }),
        );
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}

/** Requests per slug that the Kick stand-in's channel interface has answered. */
export async function channelRequests(server) {
  return (await https('GET', `${server.kickUrl}/_devserver/requests`)).json.channels ?? {};
}

/** Media segments per slug that the Kick stand-in has served. */
export async function segmentRequests(server) {
  return (await https('GET', `${server.kickUrl}/_devserver/requests`)).json.segments ?? {};
}

/** Master playlists per slug that the Kick stand-in was asked for (served or refused). */
export async function masterRequests(server) {
  return (await https('GET', `${server.kickUrl}/_devserver/requests`)).json.masters ?? {};
}

let serial = 0;
/** A new approved member linked to `slug`, pinned online and live. */
export async function liveMember(server, slug) {
  serial += 1;
  const email = `live${serial}-${process.pid}@lumora.test`;
  const r = await https('POST', `${server.clubUrl}/api/auth/register`, {
    email,
    name: `Live ${slug}`,
    password: 'live-member-pass',
    country: 'BR',
  });
  if (r.status >= 300) throw new Error(`register ${email}: ${r.status}`);
  await server.admin('link', email, slug);
  await server.admin('presence', email, 'on');
  await server.admin('live', slug, 'on');
  return { email, slug };
}

/** Puts the live channels in this order in the feed (it lists them by when they went live). */
export function orderChannels(server, slugs) {
  const sets = slugs.map(
    (slug, i) => `UPDATE channels SET live_since = ${1000 + i} WHERE slug = '${slug.replace(/'/g, "''")}';`,
  );
  return new Promise((resolve, reject) => {
    execFile('sqlite3', [path.join(server.dataDir, 'club.sqlite3'), sets.join(' ')], (err, _out, stderr) =>
      err ? reject(new Error(`sqlite3: ${stderr || err.message}`)) : resolve(),
    );
  });
}

/**
 * The live window of a channel's first variant as the stand-in serves it now: the first
 * segment's sequence number, the discontinuity sequence, and for each break inside the window
 * the index of the segment it comes before and the number of the run it starts.
 */
export async function liveWindow(server, slug) {
  const r = await https('GET', `${server.kickUrl}/hls/${slug}/v0/live.m3u8`);
  if (r.status !== 200) throw new Error(`live playlist of ${slug}: ${r.status}`);
  return parseLiveWindow(r.text);
}

export function parseLiveWindow(text) {
  const tag = (name) => Number((text.match(new RegExp(`^#${name}:(\\d+)`, 'm')) ?? [])[1] ?? 0);
  const first = tag('EXT-X-MEDIA-SEQUENCE');
  let run = tag('EXT-X-DISCONTINUITY-SEQUENCE');
  const breaks = [];
  let index = 0;
  for (const line of text.split('\n')) {
    if (line === '#EXT-X-DISCONTINUITY') breaks.push({ before: index, run: (run += 1) });
    else if (line && !line.startsWith('#')) index += 1;
  }
  return { first, segments: index, breaks };
}

// A fresh client signed in as the demo member, keeping its [hls] lines.
export async function openLiveClient(server) {
  const app = await launchShell();
  await signIn(
    app,
    server.accounts.find((a) => a.email === 'demo@lumora.test'),
  );
  await keepHlsLines(app);
  return app;
}
