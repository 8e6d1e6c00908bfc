// Worker thread of the club-server benchmark: the idle baseline, then the members' heartbeats,
// each timed. It runs apart from the thread that reads the 2N open feeds, so a burst of feed
// messages there cannot hold a heartbeat's answer in a busy event loop and be counted as server
// latency; and the baseline warms the same thread and connections that the heartbeats then use.
//
// Messages: posts { idle } once ready; 'go' starts the heartbeats, 'stop' ends them and it posts
// { latencies }.
import { setTimeout as sleep } from 'node:timers/promises';
import { parentPort, workerData } from 'node:worker_threads';

import { call } from '../../tests/devserver/client.mjs';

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
let running = true;
next().then(() => {
  running = false;
});

async function beat(token, offsetMs) {
  await sleep(offsetMs);
  while (running) {
    latencies.push(
      await timed(() => call(clubUrl, 'POST', '/api/heartbeat', { token, body: { stream: null, viewers: 0 } })),
    );
    await sleep(periodMs);
  }
}

await Promise.all(tokens.map((token, i) => beat(token, (periodMs * i) / tokens.length)));
parentPort.postMessage({ latencies });
