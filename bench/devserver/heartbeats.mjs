// Worker thread of the club-server benchmark: the idle baseline, then its members' heartbeats,
// each timed. It runs apart from the thread that reads the 2N open feeds, so a burst of feed
// messages there cannot hold a heartbeat's answer in a busy event loop and be counted as server
// latency; and the baseline warms the same thread and connections that the heartbeats then use.
//
// Messages: posts { idle } once ready; 'go' starts the heartbeats, 'measure' starts timing them,
// 'stop' ends them and it posts { latencies, failures }.
import { setTimeout as sleep } from 'node:timers/promises';
import { parentPort, workerData } from 'node:worker_threads';

import { call } from './httpsCall.mjs';

const { clubUrl, tokens, periodMs } = workerData;

async function timed(fn) {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

const next = () => new Promise((resolve) => parentPort.once('message', resolve));

const idle = [];
for (let i = 0; i < 30; i++) idle.push(await timed(() => call(clubUrl, 'GET', '/api/auth/me', { token: tokens[0] })));
parentPort.postMessage({ idle });

await next(); // go
const latencies = [];
let failures = 0;
let running = true;
let measuring = false;
next().then(() => {
  // measure: every member has beaten once, and the burst of everyone coming online is over
  measuring = true;
  next().then(() => {
    running = false;
  });
});

async function beat(token, offsetMs) {
  await sleep(offsetMs);
  while (running) {
    // A failed beat is counted, not thrown: one reset connection must not end this worker's
    // members and leave the run waiting for their figures.
    try {
      const ms = await timed(() =>
        call(clubUrl, 'POST', '/api/heartbeat', { token, body: { stream: null, viewers: 0 } }),
      );
      if (measuring) latencies.push(ms);
    } catch {
      if (measuring) failures += 1;
    }
    await sleep(periodMs);
  }
}

await Promise.all(tokens.map((token, i) => beat(token, (periodMs * i) / tokens.length)));
parentPort.postMessage({ latencies, failures });
