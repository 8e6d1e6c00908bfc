// The properties the page's feed reader (ui/api/eventStream.ts) must keep for any input: it
// never throws; it delivers nothing longer than its bound; how the stream is cut into pieces
// changes nothing; and below the bound it reads what a plain reading of the event-stream format
// reads. Throws with the reason when one fails.

const BOUND = 48;

function run(createParser, pieces, bound) {
  const out = { events: [], retries: [], oversize: 0 };
  const parser = createParser(
    {
      onEvent: (d) => out.events.push(d),
      onRetry: (ms) => out.retries.push(ms),
      onOversize: () => (out.oversize += 1),
    },
    bound,
  );
  for (const p of pieces) parser.push(p);
  return out;
}

/** The format read whole, the plain way, without bounds: events of the default type. */
function reference(text) {
  const out = { events: [], retries: [], oversize: 0 };
  const lines = text.split(/\r\n|\r|\n/);
  lines.pop(); // the unfinished last line
  let data = null;
  let type = '';
  for (const line of lines) {
    if (line === '') {
      if (data !== null && (type === '' || type === 'message')) out.events.push(data);
      data = null;
      type = '';
      continue;
    }
    if (line.startsWith(':')) continue;
    const colon = line.indexOf(':');
    const name = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (name === 'data') data = data === null ? value : `${data}\n${value}`;
    else if (name === 'event') type = value;
    else if (name === 'retry' && /^[0-9]+$/.test(value)) out.retries.push(Number(value));
  }
  return out;
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

export function checkFeedReader(createParser, bytes) {
  // The first byte picks the piece sizes; the rest is the stream's text.
  const step = 1 + ((bytes[0] ?? 0) % 13);
  const text = new TextDecoder().decode(bytes.subarray(1));
  const pieces = [];
  for (let i = 0; i < text.length; i += step) pieces.push(text.slice(i, i + step));

  const whole = run(createParser, [text], BOUND);
  const cut = run(createParser, pieces, BOUND);
  const single = run(createParser, [...text], BOUND);
  if (!same(whole, cut) || !same(whole, single)) throw new Error('the reading depends on how the stream is cut');
  for (const e of whole.events) if (e.length > BOUND) throw new Error(`an event of ${e.length} passed the bound`);

  const unbounded = run(createParser, pieces, Number.MAX_SAFE_INTEGER);
  const plain = reference(text);
  if (!same(unbounded, plain)) {
    throw new Error(`differs from the plain reading: ${JSON.stringify(unbounded)} vs ${JSON.stringify(plain)}`);
  }
  // Bounded, the reader keeps exactly the plain reading's events that fit.
  if (whole.oversize === 0 && !same(whole, plain)) throw new Error('drops an event without saying so');
}
