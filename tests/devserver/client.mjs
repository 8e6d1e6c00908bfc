// Small HTTP and event-stream helpers for the dev server's integration tests.
// Run with NODE_EXTRA_CA_CERTS pointing at the dev certificate.

export async function call(baseUrl, method, path, { token, body, rawBody, headers = {} } = {}) {
  const h = { ...headers };
  if (token !== undefined) h.Authorization = `Bearer ${token}`;
  let payload;
  if (rawBody !== undefined) payload = rawBody;
  else if (body !== undefined) payload = JSON.stringify(body);
  if (payload !== undefined && !h['Content-Type']) h['Content-Type'] = 'application/json';
  const res = await fetch(baseUrl + path, {
    method,
    headers: h,
    body: payload,
  });
  const text = await res.text();
  let json;
  try {
    json = text ? JSON.parse(text) : undefined;
  } catch {
    json = undefined;
  }
  return { status: res.status, json, text, headers: res.headers };
}

export async function login(server, email, password) {
  const r = await call(server.clubUrl, 'POST', '/api/auth/login', {
    body: { email, password },
  });
  if (r.status !== 200) throw new Error(`login ${email}: ${r.status} ${r.text}`);
  return r.json.token;
}

let serial = 0;
// Registers a fresh member (approval must be off) and returns { token, email, password, id? }.
export async function newMember(server, name = 'Tester') {
  serial += 1;
  const email = `m${serial}-${Date.now()}@example.test`;
  const password = 'correct horse';
  const r = await call(server.clubUrl, 'POST', '/api/auth/register', {
    body: { email, name: `${name} ${serial}`, password, country: 'BR' },
  });
  if (!r.json?.token) throw new Error(`register: ${r.status} ${r.text}`);
  return { token: r.json.token, email, password, name: `${name} ${serial}` };
}

// An open event stream: `next(pred)` resolves with the first message (parsed JSON) that
// satisfies pred, waiting as long as it takes (tests carry their own overall time-out).
export async function openFeed(url) {
  const controller = new AbortController();
  const res = await fetch(url, {
    signal: controller.signal,
    headers: { Accept: 'text/event-stream' },
  });
  const feed = {
    status: res.status,
    contentType: res.headers.get('content-type'),
    messages: [],
    retry: null,
  };
  if (res.status !== 200) {
    await res.text();
    return { ...feed, close() {} };
  }
  const waiters = [];
  const decoder = new TextDecoder();
  let buffer = '';
  (async () => {
    try {
      for await (const chunk of res.body) {
        buffer += decoder.decode(chunk, { stream: true });
        let end;
        while ((end = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, end);
          buffer = buffer.slice(end + 2);
          const data = [];
          for (const line of block.split('\n')) {
            if (line.startsWith('data: ')) data.push(line.slice(6));
            else if (line.startsWith('retry: ')) feed.retry = Number(line.slice(7));
          }
          if (data.length) {
            feed.messages.push(JSON.parse(data.join('\n')));
            for (const w of [...waiters]) w();
          }
        }
      }
    } catch {
      // aborted
    }
    feed.ended = true;
    for (const w of [...waiters]) w();
  })();
  feed.next = (pred = () => true, from = 0) =>
    new Promise((resolve, reject) => {
      const check = () => {
        const hit = feed.messages.slice(from).find(pred);
        if (hit) {
          waiters.splice(waiters.indexOf(check), 1);
          resolve(hit);
        } else if (feed.ended) {
          waiters.splice(waiters.indexOf(check), 1);
          reject(new Error('feed ended'));
        }
      };
      waiters.push(check);
      check();
    });
  feed.close = () => controller.abort();
  return feed;
}

export function feedUrl(server, kind, token) {
  return `${server.clubUrl}/api/${kind}/stream?token=${encodeURIComponent(token)}`;
}
