import { describe, expect, it } from 'vitest';
import { createEventStreamParser } from './eventStream';

function parse(pieces: string[], max = 64) {
  const out: { events: string[]; retries: number[]; oversize: number } = { events: [], retries: [], oversize: 0 };
  const parser = createEventStreamParser(
    {
      onEvent: (d) => out.events.push(d),
      onRetry: (ms) => out.retries.push(ms),
      onOversize: () => (out.oversize += 1),
    },
    max,
  );
  for (const p of pieces) parser.push(p);
  return out;
}

/** Every way of cutting `text` in two, and one piece per character. */
const cuts = (text: string) => [
  ...Array.from({ length: text.length + 1 }, (_, i) => [text.slice(0, i), text.slice(i)]),
  [...text],
];

describe('event-stream reader', () => {
  it.each([
    ['one event', 'data: a\n\n', ['a']],
    ['lines joined, one leading space taken', 'data:a\ndata:  b\ndata\n\n', ['a\n b\n']],
    ['CR and CRLF end lines too', 'data: a\r\rdata: b\r\n\r\n', ['a', 'b']],
    ['comments, unknown fields and ids are skipped', ': hi\nid: 4\nfoo: 1\ndata: a\n\n', ['a']],
    ['named events are not the default type', 'event: ping\ndata: a\n\nevent: message\ndata: b\n\n', ['b']],
    ['an event without data is nothing', 'event: x\n\n\n\ndata: a\n\n', ['a']],
    ['an unfinished event is not delivered', 'data: a\n\ndata: b\n', ['a']],
    ['a field name must match exactly', 'Data: a\ndata : b\n\n', []],
  ])('%s, however it is cut', (_, text, events) => {
    for (const pieces of cuts(text)) expect(parse(pieces).events).toEqual(events);
  });

  it('reads retry only when it is all digits', () => {
    expect(parse(['retry: 1500\nretry: 2x\nretry: -1\nretry:\n\n']).retries).toEqual([1500]);
  });

  it.each([
    ['one long line', [`data: ${'x'.repeat(70)}\n`, 'data: b\n\n']],
    ['one long line in pieces', ['data: ', 'x'.repeat(40), 'x'.repeat(40), '\ndata: b\n\n']],
    ['many lines adding up', [...Array(10).fill('data: 12345678\n'), 'data: b\n\n']],
    ['a long line of an unknown field', [`foo: ${'x'.repeat(70)}\ndata: b\n\n`]],
  ])('drops an event over the bound whole: %s', (_, pieces) => {
    const out = parse([...pieces, 'data: next\n\n']);
    expect(out.events).toEqual(['next']);
    expect(out.oversize).toBe(1);
  });

  it('takes the other fields of a dropped event', () => {
    const out = parse([`data: ${'x'.repeat(70)}\nretry: 3000\nevent: other\n\ndata: a\n\n`]);
    expect(out).toEqual({ events: ['a'], retries: [3000], oversize: 1 });
  });

  it('holds at most the bound of a line that never ends', () => {
    const out = parse(['data: a\n\ndata: ', ...Array(1000).fill('y'.repeat(50))]);
    expect(out.events).toEqual(['a']);
  });
});
