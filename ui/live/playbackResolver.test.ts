import { describe, expect, it, vi } from 'vitest';
import {
  CHANNEL_ANSWER_MAX_BYTES,
  createResolver,
  KICK_CHANNEL_HEADERS,
  PLAYBACK_CACHE_MS,
  type FetchLike,
} from './playbackResolver';

const ORIGIN = 'https://kick.test';

function setup(answer: (url: string) => Response | Promise<Response>, shell = true) {
  let now = 1_000_000;
  const fetchSpy = vi.fn<FetchLike>(async (url) => answer(url));
  const resolve = createResolver({
    kickOrigin: ORIGIN,
    now: () => now,
    inShell: () => shell,
    loadFetch: async () => fetchSpy,
  });
  return { resolve, fetchSpy, advance: (ms: number) => (now += ms), now: () => now };
}

const json = (body: unknown, status = 200) =>
  new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

describe('playback resolver', () => {
  it('sends one GET with exactly the two headers to the encoded channel address', async () => {
    const { resolve, fetchSpy } = setup(() => json({ playback_url: 'https://cdn/x.m3u8' }));
    expect(await resolve('a b/c')).toBe('https://cdn/x.m3u8');
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    const [url, init] = fetchSpy.mock.calls[0]!;
    expect(url).toBe(`${ORIGIN}/api/v2/channels/a%20b%2Fc`);
    expect(init?.method).toBe('GET');
    expect(init?.body).toBeUndefined();
    expect(init?.headers).toEqual(KICK_CHANNEL_HEADERS);
  });

  it('answers from the cache until exactly exp, then asks again', async () => {
    const { resolve, fetchSpy, advance } = setup(() => json({ playback_url: 'u1' }));
    await resolve('s');
    advance(PLAYBACK_CACHE_MS - 1);
    expect(await resolve('s')).toBe('u1');
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    advance(1); // now == exp: stale
    await resolve('s');
    expect(fetchSpy).toHaveBeenCalledTimes(2);
  });

  it('keeps slugs apart, case-sensitively', async () => {
    const { resolve, fetchSpy } = setup((url) => json({ playback_url: url.split('/').pop() }));
    expect(await resolve('Abc')).toBe('Abc');
    expect(await resolve('abc')).toBe('abc');
    expect(fetchSpy).toHaveBeenCalledTimes(2);
  });

  it.each<[string, () => Response | Promise<Response>]>([
    ['404', () => json({ playback_url: 'never read' }, 404)],
    ['500', () => json('oops', 500)],
    ['missing playback_url', () => json({ slug: 's' })],
    ['null playback_url', () => json({ playback_url: null })],
    ['empty playback_url', () => json({ playback_url: '' })],
    ['non-string playback_url', () => json({ playback_url: 42 })],
    ['body not JSON', () => json('<html>')],
    ['body a JSON array', () => json([{ playback_url: 'x' }])],
    ['body JSON null', () => json('null')],
    ['request failing', () => Promise.reject(new TypeError('network'))],
  ])('answers none for %s and caches that none', async (_name, answer) => {
    const { resolve, fetchSpy } = setup(answer);
    expect(await resolve('s')).toBeNull();
    expect(await resolve('s')).toBeNull();
    expect(fetchSpy).toHaveBeenCalledTimes(1);
  });

  it('does not read the body of a failure status', async () => {
    const res = json({ playback_url: 'x' }, 404);
    const read = vi.spyOn(res, 'json');
    const { resolve } = setup(() => res);
    expect(await resolve('s')).toBeNull();
    expect(read).not.toHaveBeenCalled();
  });

  it('stops reading an answer past its bound and cancels the rest', async () => {
    // An endless answer: every pull hands over another 64 KiB.
    let pulled = 0;
    let cancelled = false;
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        pulled += 1;
        controller.enqueue(new Uint8Array(64 * 1024).fill(0x20));
      },
      cancel() {
        cancelled = true;
      },
    });
    const { resolve } = setup(() => new Response(endless, { status: 200 }));
    expect(await resolve('s')).toBeNull();
    expect(cancelled).toBe(true);
    expect(pulled * 64 * 1024).toBeLessThanOrEqual(CHANNEL_ANSWER_MAX_BYTES + 2 * 64 * 1024);
  });

  it('reads an answer right at its bound', async () => {
    const record = JSON.stringify({ playback_url: 'https://cdn/x.m3u8' });
    const padded = record + ' '.repeat(CHANNEL_ANSWER_MAX_BYTES - record.length);
    const { resolve } = setup(() => json(padded));
    expect(await resolve('s')).toBe('https://cdn/x.m3u8');
  });

  it('answers none when the native fetch cannot be loaded', async () => {
    const resolve = createResolver({
      kickOrigin: ORIGIN,
      now: () => 0,
      inShell: () => true,
      loadFetch: () => Promise.reject(new Error('no module')),
    });
    expect(await resolve('s')).toBeNull();
  });

  it('outside the shell answers none without a request, cached too', async () => {
    const loadFetch = vi.fn(async () => vi.fn<FetchLike>());
    let shell = false;
    const resolve = createResolver({ kickOrigin: ORIGIN, now: () => 5, inShell: () => shell, loadFetch });
    expect(await resolve('s')).toBeNull();
    shell = true; // still within the minute: the cached none answers
    expect(await resolve('s')).toBeNull();
    expect(loadFetch).not.toHaveBeenCalled();
  });

  it('stamps exp after the request has finished', async () => {
    let release!: (r: Response) => void;
    const { resolve, fetchSpy, advance } = setup(() => new Promise<Response>((r) => (release = r)));
    const pending = resolve('s');
    await vi.waitFor(() => expect(fetchSpy).toHaveBeenCalledTimes(1));
    advance(50_000);
    release(json({ playback_url: 'u' }));
    await pending;
    advance(PLAYBACK_CACHE_MS - 1); // 60 s after the start, but not after the answer
    expect(await resolve('s')).toBe('u');
    expect(fetchSpy).toHaveBeenCalledTimes(1);
  });

  it('does not join two resolutions started together; the last to finish stays', async () => {
    const releases: ((r: Response) => void)[] = [];
    const { resolve, fetchSpy } = setup(() => new Promise<Response>((r) => releases.push(r)));
    const first = resolve('s');
    const second = resolve('s');
    await vi.waitFor(() => expect(fetchSpy).toHaveBeenCalledTimes(2));
    releases[1]!(json({ playback_url: 'second' }));
    releases[0]!(json({ playback_url: 'first' }));
    expect([await first, await second]).toEqual(['first', 'second']);
    expect(await resolve('s')).toBe('first');
  });
});
