import type { LangCode } from './languages';
import { en } from './tables/en';
import { es } from './tables/es';
import { pt } from './tables/pt';

export type Tables = Record<LangCode, Readonly<Record<string, string | undefined>>>;

export const TABLES: Tables = { pt, en, es };

/** Current language, then English, then the key itself. */
export function translate(lang: LangCode, key: string, tables: Tables = TABLES): string {
  return tables[lang][key] ?? tables.en[key] ?? key;
}
