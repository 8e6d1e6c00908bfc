// The page's one playback resolver: one cache for every tile, requests through the native fetch.
import { KICK_ORIGIN } from '../config';
import { inShell } from '../native/inShell';
import { createResolver, type Resolve } from './playbackResolver';

export const resolvePlaybackUrl: Resolve = createResolver({
  kickOrigin: KICK_ORIGIN,
  now: () => Date.now(),
  inShell,
  loadFetch: async () => (await import('../native/nativeFetch')).nativeFetch,
});
