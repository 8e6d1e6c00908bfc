import { LANGUAGES, type LangCode } from './languages';
import type { TranslationTable } from './tables/en';

export type Tables = Record<LangCode, Readonly<Record<string, string | undefined>>>;

// By code, from the language list.
export const TABLES: Tables = Object.fromEntries(
  LANGUAGES.map(({ code, table }): [LangCode, TranslationTable] => [code, table]),
) as Record<LangCode, TranslationTable>;

/** Current language, then English, then the key itself. */
export function translate(lang: LangCode, key: string, tables: Tables = TABLES): string {
  return tables[lang][key] ?? tables.en[key] ?? key;
}
