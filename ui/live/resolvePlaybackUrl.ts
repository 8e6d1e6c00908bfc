// The page's one playback resolver: one cache for every tile, requests through the native fetch.
import { KICK_ORIGIN } from '../config';
import { inShell } from '../native/inShell';
import { createResolver, type FetchLike, type Resolve } from './playbackResolver';

// Loaded on first use only; the module is found by glob so the page builds without it.
const nativeFetchModule = import.meta.glob<{ nativeFetch: FetchLike }>('../native/nativeFetch.ts');

async function loadNativeFetch(): Promise<FetchLike> {
  const load = nativeFetchModule['../native/nativeFetch.ts'];
  if (!load) throw new Error('native fetch unavailable');
  return (await load()).nativeFetch;
}

export const resolvePlaybackUrl: Resolve = createResolver({
  kickOrigin: KICK_ORIGIN,
  now: () => Date.now(),
  inShell,
  loadFetch: loadNativeFetch,
});
