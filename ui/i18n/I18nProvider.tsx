import { createContext, type ComponentChildren } from 'preact';
import { useCallback, useContext, useLayoutEffect, useMemo, useState } from 'preact/hooks';
import { storedEntry } from '../common/storage';
import { initialLanguage } from './initialLanguage';
import type { LangCode } from './languages';
import type { LookupKey } from './tables/en';
import { translate } from './translate';

export interface I18n {
  lang: LangCode;
  setLang: (code: LangCode) => void;
  t: (key: LookupKey) => string;
}

// The chosen language survives restarts; without storage the choice lasts for this run only.
const langEntry = storedEntry('lm_lang');

const I18nContext = createContext<I18n | null>(null);

export function I18nProvider({ children }: { children?: ComponentChildren }) {
  const [lang, setCurrent] = useState<LangCode>(() => initialLanguage(langEntry.read(), navigator.language));

  // Replaces the entry document's initial "pt-br" before the first paint.
  useLayoutEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);

  const setLang = useCallback((code: LangCode) => {
    langEntry.write(code);
    setCurrent(code);
  }, []);

  const value = useMemo<I18n>(() => ({ lang, setLang, t: (key) => translate(lang, key) }), [lang, setLang]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18n {
  const value = useContext(I18nContext);
  if (!value) throw new Error('useI18n outside I18nProvider');
  return value;
}
