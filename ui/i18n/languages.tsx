// The UI languages, in the order of the flag buttons: everything a language brings is in its
// one entry here, and the code type and its check follow from the list.
import type { JSX } from 'preact';
import { BRAZIL, SPAIN, UNITED_STATES } from './flags';
import { en, type TranslationTable } from './tables/en';
import { es } from './tables/es';
import { pt } from './tables/pt';

export interface Language {
  code: string;
  label: string; // the flag button's tooltip and the drawing's name, in the language itself
  table: TranslationTable;
  flag: JSX.Element;
}

export const LANGUAGES = [
  { code: 'pt', label: 'Português', table: pt, flag: BRAZIL },
  { code: 'en', label: 'English', table: en, flag: UNITED_STATES },
  { code: 'es', label: 'Español', table: es, flag: SPAIN },
] as const satisfies readonly Language[];

export type LangCode = (typeof LANGUAGES)[number]['code'];

export function isLangCode(value: unknown): value is LangCode {
  return LANGUAGES.some((language) => language.code === value);
}
