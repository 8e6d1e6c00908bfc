// Kick channel slug → HLS playback address, asked of the Kick site, remembered a minute.
import { readTextWithin } from '../native/boundedBody';

export const PLAYBACK_CACHE_MS = 60_000;

/** A channel answer is a few kilobytes; one larger than this is not read to its end. */
export const CHANNEL_ANSWER_MAX_BYTES = 1 << 20;

export const KICK_CHANNEL_HEADERS: Readonly<Record<string, string>> = {
  Accept: 'application/json',
  'User-Agent':
    'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124 Safari/537.36',
};

export type FetchLike = (input: string, init?: RequestInit) => Promise<Response>;

export interface ResolverDeps {
  kickOrigin: string;
  /** Wall-clock milliseconds. */
  now: () => number;
  inShell: () => boolean;
  /** The native fetch; loaded only when a request is really sent. */
  loadFetch: () => Promise<FetchLike>;
}

export type Resolve = (slug: string) => Promise<string | null>;

interface CacheEntry {
  url: string | null;
  exp: number;
}

/** A resolver with its own cache; the page uses one, `resolvePlaybackUrl`. */
export function createResolver(deps: ResolverDeps): Resolve {
  const cache = new Map<string, CacheEntry>();
  return async (slug) => {
    const hit = cache.get(slug);
    if (hit && deps.now() < hit.exp) return hit.url;
    // Not joined with a resolution already under way: each sends its own request.
    const url = deps.inShell() ? await fetchPlaybackUrl(deps, slug) : null;
    cache.set(slug, { url, exp: deps.now() + PLAYBACK_CACHE_MS });
    return url;
  };
}

async function fetchPlaybackUrl(deps: ResolverDeps, slug: string): Promise<string | null> {
  try {
    const fetchNative = await deps.loadFetch();
    const address = `${deps.kickOrigin}/api/v2/channels/${encodeURIComponent(slug)}`;
    const res = await fetchNative(address, { method: 'GET', headers: { ...KICK_CHANNEL_HEADERS } });
    if (!res.ok) {
      // Unread, but released so the shell can drop the request's handle.
      res.body?.cancel().catch(() => undefined);
      return null;
    }
    const text = await readTextWithin(res, CHANNEL_ANSWER_MAX_BYTES);
    return text === null ? null : playbackUrlOf(JSON.parse(text));
  } catch {
    return null;
  }
}

function playbackUrlOf(record: unknown): string | null {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return null;
  const url = (record as { playback_url?: unknown }).playback_url;
  return typeof url === 'string' && url !== '' ? url : null;
}
