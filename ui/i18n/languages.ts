// The three UI languages, in the order of the flag buttons.
export type LangCode = 'pt' | 'en' | 'es';

export interface Language {
  code: LangCode;
  label: string;
}

export const LANGUAGES: readonly Language[] = [
  { code: 'pt', label: 'Português' },
  { code: 'en', label: 'English' },
  { code: 'es', label: 'Español' },
];

export function isLangCode(value: unknown): value is LangCode {
  return value === 'pt' || value === 'en' || value === 'es';
}
