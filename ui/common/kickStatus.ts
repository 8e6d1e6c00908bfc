// The Kick status as views may show it, read defensively: the record comes from the club
// server and any field may be missing, null or of the wrong type.
import { httpsPicture, isRecord, stringOr } from '../api/readers';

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

export function readKickStatus(value: unknown): KickStatusView {
  if (!isRecord(value)) return { connected: false, oauthConfigured: null, account: null };
  const { connected, oauthConfigured, account } = value;
  return {
    connected: connected === true,
    oauthConfigured: typeof oauthConfigured === 'boolean' ? oauthConfigured : null,
    account: isRecord(account) ? { slug: stringOr(account.slug), avatar: httpsPicture(account.avatar) } : null,
  };
}
