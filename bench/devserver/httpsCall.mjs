// One club request over plain https on kept-alive connections, as the client's own engine sends
// it. The benchmark's requests go this way rather than through fetch: fetch costs the sending
// thread several times the server's time per request, and beside thousands of open feeds in the
// same process a new fetch was seen to wait without end.
import https from 'node:https';

const agent = new https.Agent({ keepAlive: true });

/** Closes the kept-alive connections, which would otherwise hold the process open. */
export const closeCalls = () => agent.destroy();

export function call(base, method, path, { token, body } = {}) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  return new Promise((resolve, reject) => {
    const req = https.request(
      base + path,
      {
        method,
        agent,
        headers: {
          ...(token ? { Authorization: `Bearer ${token}` } : {}),
          ...(payload ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) } : {}),
        },
      },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () =>
          res.statusCode >= 200 && res.statusCode < 300
            ? resolve(text ? JSON.parse(text) : {})
            : reject(new Error(`${method} ${path}: HTTP ${res.statusCode}`)),
        );
      },
    );
    req.on('error', reject);
    req.end(payload);
  });
}
