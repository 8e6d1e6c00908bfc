// The page's one playback resolver: one cache for every tile, requests through the native fetch.
import { KICK_ORIGIN } from '../config';
import { inShell } from '../native/inShell';
import { createResolver, type FetchLike, type Resolve } from './playbackResolver';

// Loaded on first use only: outside the shell the resolver never asks for it.
async function loadNativeFetch(): Promise<FetchLike> {
  return (await import('../native/nativeFetch')).nativeFetch;
}

export const resolvePlaybackUrl: Resolve = createResolver({
  kickOrigin: KICK_ORIGIN,
  now: () => Date.now(),
  inShell,
  loadFetch: loadNativeFetch,
});
