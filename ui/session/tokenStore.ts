// The session token survives restarts in page storage; unavailable storage means a session
// that lasts for this run only.
const KEY = 'lm_desktop_token';

export function readToken(): string | null {
  try {
    return localStorage.getItem(KEY);
  } catch {
    return null;
  }
}

export function storeToken(token: string): void {
  try {
    localStorage.setItem(KEY, token);
  } catch {
    // session kept in memory only
  }
}

export function removeToken(): void {
  try {
    localStorage.removeItem(KEY);
  } catch {
    // nothing stored
  }
}
