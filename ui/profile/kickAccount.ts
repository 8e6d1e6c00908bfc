// The Kick card's display rules for a linked channel.

/** The round placeholder of a linked channel: its slug's first two characters, or "?". */
export function slugPlaceholder(slug: string): string {
  return slug === '' ? '?' : Array.from(slug).slice(0, 2).join('').toUpperCase();
}

/** The member's channel page on the Kick site; the slug is one path segment, whatever it holds. */
export function channelUrl(kickOrigin: string, slug: string): string {
  return `${kickOrigin}/${encodeURIComponent(slug)}`;
}

/** The Kick site's host name as shown under the handle. */
export function kickHostName(kickOrigin: string): string {
  try {
    return new URL(kickOrigin).hostname;
  } catch {
    return kickOrigin;
  }
}
