// What the Kick status lets the views show, read defensively: the record comes from the club
// server and any field may be missing, null or of the wrong type.

export interface KickAccountView {
  /** The channel slug, "" when missing or not a string. */
  slug: string;
  /** An https picture address, else null (other schemes are never loaded). */
  avatar: string | null;
}

export interface KickStatusView {
  connected: boolean;
  /** True or false only when the server said so; null when the field is absent or malformed. */
  oauthConfigured: boolean | null;
  /** Null when the status carries no account record. */
  account: KickAccountView | null;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Only https pictures: a status must not point the page at other schemes or plain http. */
export function safePicture(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  try {
    return new URL(value).protocol === 'https:' ? value : null;
  } catch {
    return null;
  }
}

export function readKickStatus(value: unknown): KickStatusView {
  if (!isRecord(value)) return { connected: false, oauthConfigured: null, account: null };
  const { connected, oauthConfigured, account } = value;
  return {
    connected: connected === true,
    oauthConfigured: typeof oauthConfigured === 'boolean' ? oauthConfigured : null,
    account: isRecord(account)
      ? { slug: typeof account.slug === 'string' ? account.slug : '', avatar: safePicture(account.avatar) }
      : null,
  };
}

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
