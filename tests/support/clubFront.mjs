// A front for the club server, as a load balancer or reverse proxy stands before a real one: it
// listens on the club URL compiled into the client (HTTPS, the dev certificate) and passes each
// request on to the dev server, streams included. While the dev server is away, or while the test
// says so, it answers 503 itself. A test can also serve a feed itself, as a hostile server would.
//
//   const server = await startDevserver({ fixedPorts: true, clubPort: 0, seed: true });
//   const front = await startClubFront(server);     // on FIXED_CLUB_PORT
//   front.unavailable = true;                      // every request answered 503
//   front.feed = (kind, req, res) => true;          // 'live' | 'swaps': answered by the test
//   front.feedAnswers                               // [{ kind, status, at }] of every feed request
//   await front.close();
import { readFileSync } from 'node:fs';
import https from 'node:https';

import { FIXED_CLUB_PORT, devCertPath } from './devserver.mjs';

const ALLOWED_ORIGINS = ['lumora://app', 'http://localhost:5173'];

export async function startClubFront(server, { port = FIXED_CLUB_PORT } = {}) {
  const cert = readFileSync(devCertPath);
  const key = readFileSync(devCertPath.replace(/cert\.pem$/, 'key.pem'));
  const sockets = new Set();
  const front = { unavailable: false, feed: null, feedAnswers: [] };

  const refuse = (req, res) => {
    // A front configured for the app still answers its origin, so the page sees the status.
    const origin = req.headers.origin;
    const headers = { 'Content-Type': 'text/html', 'Retry-After': '5', Connection: 'close' };
    if (ALLOWED_ORIGINS.includes(origin)) headers['Access-Control-Allow-Origin'] = origin;
    res.writeHead(503, headers);
    res.end('<html><body><h1>503 Service Unavailable</h1></body></html>');
  };

  const listener = https.createServer({ cert, key }, (req, res) => {
    const kind = /^\/api\/(live|swaps)\/stream\?/.exec(req.url)?.[1];
    const note = (status) => kind && front.feedAnswers.push({ kind, status, at: Date.now() });
    if (front.unavailable) {
      note(503);
      return refuse(req, res);
    }
    if (kind && front.feed?.(kind, req, res)) return note(200);
    const upstream = https.request(
      {
        host: '127.0.0.1',
        port: server.clubPort,
        method: req.method,
        path: req.url,
        headers: { ...req.headers, host: `127.0.0.1:${server.clubPort}` },
        ca: cert,
      },
      (answer) => {
        note(answer.statusCode);
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
        answer.on('error', () => res.destroy());
      },
    );
    upstream.on('error', () => {
      if (res.headersSent) return res.destroy();
      note(503);
      refuse(req, res);
    });
    res.on('close', () => upstream.destroy());
    req.pipe(upstream);
  });
  listener.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve, reject) => {
    listener.once('error', reject);
    listener.listen(port, '127.0.0.1', resolve);
  });

  front.close = () =>
    new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      listener.close(() => resolve());
    });
  return front;
}
