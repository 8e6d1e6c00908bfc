// The embedded player page a tile falls back to when no playback address is known.

/**
 * Only https pages are embedded: any other scheme (javascript:, data:, ...) would run in or
 * next to the app's own page, which can reach the shell, and plain http would reach any host
 * of the member's network unencrypted.
 */
export function safeEmbedUrl(embedUrl: string | null | undefined): string | null {
  if (!embedUrl) return null;
  try {
    const { protocol } = new URL(embedUrl);
    return protocol === 'https:' ? embedUrl : null;
  } catch {
    return null;
  }
}

/** The frame's address: the player's parameters join a query the address may already have,
 * before any fragment. */
export function embedSrc(embedUrl: string, muted: boolean): string {
  const url = new URL(embedUrl);
  url.searchParams.set('autoplay', 'true');
  url.searchParams.set('muted', String(muted));
  return url.href;
}

/** The player page runs its own scripts on its own origin, and nothing more: it may not
 * navigate the app's window, open windows or start downloads. */
export const EMBED_SANDBOX = 'allow-scripts allow-same-origin';
