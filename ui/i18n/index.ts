// The localization API the views use.
export { I18nProvider, useI18n, type I18n } from './I18nProvider';
export { FlagButtons } from './FlagButtons';
export { LANGUAGES, type LangCode } from './languages';
export type { LookupKey, TranslationKey } from './tables/en';
