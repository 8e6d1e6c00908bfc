// The embedded player page a tile falls back to when no playback address is known.

/**
 * Only http(s) pages are embedded: any other scheme (javascript:, data:, ...) would run in or
 * next to the app's own page, which can reach the shell.
 */
export function safeEmbedUrl(embedUrl: string | null | undefined): string | null {
  if (!embedUrl) return null;
  try {
    const { protocol } = new URL(embedUrl);
    return protocol === 'https:' || protocol === 'http:' ? embedUrl : null;
  } catch {
    return null;
  }
}

export const embedSrc = (embedUrl: string, muted: boolean) => `${embedUrl}?autoplay=true&muted=${muted}`;
