// The chosen language survives restarts in page storage. Storage may be unavailable (private
// modes, quota); the choice then lasts for this run only.
const KEY = 'lm_lang';

export function readStoredLang(): string | null {
  try {
    return localStorage.getItem(KEY);
  } catch {
    return null;
  }
}

export function storeLang(code: string): void {
  try {
    localStorage.setItem(KEY, code);
  } catch {
    // keep the in-memory choice
  }
}
