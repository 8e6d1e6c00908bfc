// Load on the club server: N simulated members, each with a heartbeat every 5 s (timed in
// worker threads of their own) and both feeds open. Reports heartbeat latency percentiles and the
// live feed's fan-out delay (a change made through the API until every open live feed has the
// new snapshot), each beside the baseline of the same run: one idle request's round trip.
//
//   NODE_EXTRA_CA_CERTS=build/dev-cert/cert.pem node bench/devserver/run.mjs [500,1000,2000]
//
// At 2,000 members the client side holds some 6,000 connections, each on a local port of its
// own, which another server starting meanwhile may then fail to listen on; a network namespace
// of its own keeps them apart (ip netns add NS; ip -n NS link set lo up; ip netns exec NS ...).
import { setTimeout as sleep } from 'node:timers/promises';
import { Worker } from 'node:worker_threads';

import { feedUrl, openFeed } from '../../tests/devserver/client.mjs';
import { startDevserver } from '../../tests/support/devserver.mjs';
import { call, closeCalls } from './httpsCall.mjs';

const sizes = (process.argv[2] ?? '10,50,100,250,500').split(',').map(Number);
const HEARTBEAT_MS = 5000;
const SECONDS = Number(process.env.BENCH_SECONDS ?? 15);
const BEATERS_EACH = 250;

// A phase that takes longer than this is reported with what it waits for, instead of hanging.
const PHASE_MS = 120000;
const within = (promise, what) =>
  Promise.race([
    promise,
    // Unref'd: a phase that ended in time leaves nothing holding the process open.
    sleep(PHASE_MS, undefined, { ref: false }).then(() => {
      throw new Error(`no progress in ${PHASE_MS / 1000} s: ${what()}`);
    }),
  ]);
const step = (n, text) => console.error(`N=${n}: ${text}`);

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const ms = (x) => `${x.toFixed(1)} ms`;

async function runSize(n) {
  const server = await startDevserver();
  try {
    const members = [];
    // Registration hashes passwords; a few at a time keeps the set-up from timing out.
    for (let i = 0; i < n; i += 8) {
      const batch = Array.from({ length: Math.min(8, n - i) }, async (_, k) => {
        const email = `bench${i + k}@example.test`;
        const r = await call(server.clubUrl, 'POST', '/api/auth/register', {
          body: { email, name: `Bench ${i + k}`, password: 'bench-password', country: 'BR' },
        });
        return { token: r.token, email };
      });
      members.push(...(await Promise.all(batch)));
    }
    // Member 0 is the streamer whose presence the fan-out toggles, set up before any load (an
    // admin command comes from another process, which wakes every feed). The others beat in a
    // worker, which first measures the baseline: an idle round trip, before any load.
    await server.admin('link', members[0].email, 'bench_live');
    await server.admin('live', 'bench_live', 'on');
    // One worker per BEATERS_EACH members: a single one spends more time on its own requests
    // than the server does at 2,000 members, and its queue would be counted as server latency.
    const tokens = members.slice(1).map((m) => m.token);
    const share = Math.ceil(tokens.length / Math.ceil(tokens.length / BEATERS_EACH));
    const beaters = [];
    for (let i = 0; i < tokens.length; i += share) {
      beaters.push(
        new Worker(new URL('./heartbeats.mjs', import.meta.url), {
          workerData: { clubUrl: server.clubUrl, tokens: tokens.slice(i, i + share), periodMs: HEARTBEAT_MS },
        }),
      );
    }
    const reply = async () =>
      Promise.all(
        beaters.map(
          (w) =>
            new Promise((resolve, reject) => {
              w.once('message', resolve);
              w.once('error', reject);
              w.once('exit', () => reject(new Error('a heartbeat worker ended early')));
            }),
        ),
      );
    const idle = (await reply())[0].idle.sort((a, b) => a - b);
    step(n, `${n} members registered`);

    const feeds = [];
    for (const m of members) {
      feeds.push(await openFeed(feedUrl(server, 'live', m.token)));
      feeds.push(await openFeed(feedUrl(server, 'swaps', m.token)));
    }
    const liveFeeds = feeds.filter((_, i) => i % 2 === 0);
    await within(Promise.all(liveFeeds.map((f) => f.next())), () => 'the first message on every live feed');
    step(n, `${feeds.length} feeds open`);
    for (const w of beaters) w.postMessage('go');
    // Timed from the second round on: the first brings every member online at once, a burst of
    // snapshots to every feed that a running network does not see.
    await sleep(HEARTBEAT_MS + 2000);
    for (const w of beaters) w.postMessage('measure');

    // Fan-out: a streamer comes online and goes offline again; time until every live feed shows it.
    const fanout = [];
    const deadline = performance.now() + SECONDS * 1000;
    // Member 0 has not beaten: the first step brings it online, a real change to wait for.
    let online = false;
    while (performance.now() < deadline) {
      online = !online;
      const want = (m) => m.channels.some((c) => c.slug === 'bench_live') === online;
      const marks = liveFeeds.map((f) => f.messages.length);
      const t0 = performance.now();
      const path = online ? '/api/heartbeat' : '/api/offline';
      await call(server.clubUrl, 'POST', path, { token: members[0].token, body: { stream: null, viewers: 0 } });
      await within(
        Promise.all(liveFeeds.map((f, i) => f.next(want, marks[i]))),
        () =>
          `${liveFeeds.filter((f, i) => !f.messages.slice(marks[i]).some(want)).length} live feeds without the change`,
      );
      fanout.push(performance.now() - t0);
      await sleep(500);
    }
    const beaten = reply();
    for (const w of beaters) w.postMessage('stop');
    const results = await beaten;
    const latencies = results.flatMap((r) => r.latencies);
    const failures = results.reduce((sum, r) => sum + r.failures, 0);
    for (const w of beaters) await w.terminate();
    for (const f of feeds) f.close();

    latencies.sort((a, b) => a - b);
    fanout.sort((a, b) => a - b);
    const base = pct(idle, 50);
    console.log(
      `N=${String(n).padStart(3)}  idle round trip p50 ${ms(base)} | heartbeat p50 ${ms(pct(latencies, 50))} ` +
        `(${(pct(latencies, 50) / base).toFixed(2)}x) p95 ${ms(pct(latencies, 95))} (${(pct(latencies, 95) / base).toFixed(2)}x) ` +
        `p99 ${ms(pct(latencies, 99))} [${latencies.length}, ${failures} failed] | fan-out to ${n} live feeds p50 ${ms(pct(fanout, 50))} ` +
        `(${(pct(fanout, 50) / base).toFixed(2)}x) max ${ms(fanout[fanout.length - 1])} [${fanout.length}]`,
    );
  } finally {
    await server.stop();
  }
}

for (const n of sizes) await runSize(n);
closeCalls();
