import { isLangCode, type LangCode } from './languages';

/**
 * The language at start: a valid stored choice wins; else the preferred language tag's first
 * two letters when they name one of ours (no tag at all counts as Portuguese); else English.
 */
export function initialLanguage(stored: string | null | undefined, preferredTag: string | null | undefined): LangCode {
  if (isLangCode(stored)) return stored;
  const prefix = (preferredTag || 'pt').slice(0, 2).toLowerCase();
  return isLangCode(prefix) ? prefix : 'en';
}
