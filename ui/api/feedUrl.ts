import { clubUrl } from './clubBase';

/** Feeds carry the token in the query only, encoded so that "+" and "/" survive. */
export function feedUrl(
  path: '/api/live/stream' | '/api/swaps/stream',
  token: string | null | undefined,
): string | null {
  return token ? clubUrl(`${path}?token=${encodeURIComponent(token)}`) : null;
}
