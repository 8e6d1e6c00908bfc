import { cleanup, fireEvent, render, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { FlagButtons, I18nProvider, useI18n, type I18n } from '.';
import { initialLanguage } from './initialLanguage';
import { LANGUAGES } from './languages';
import { TABLES, translate, type Tables } from './translate';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('initial language', () => {
  it.each([
    ['stored code wins over the tag', 'es', 'pt-BR', 'es'],
    ['fr stored is ignored', 'fr', 'es-ES', 'es'],
    ['pt-BR', null, 'pt-BR', 'pt'],
    ['ES-ES', null, 'ES-ES', 'es'],
    ['de-DE', null, 'de-DE', 'en'],
    ['en-GB', null, 'en-GB', 'en'],
    ['no tag', null, undefined, 'pt'],
    ['empty tag', null, '', 'pt'],
  ])('%s', (_case, stored, tag, expected) => {
    expect(initialLanguage(stored, tag)).toBe(expected);
  });
});

describe('lookup', () => {
  const tables: Tables = { pt: { both: 'pt both' }, en: { both: 'en both', onlyEn: 'en only' }, es: {} };

  it.each([
    ['current language first', 'pt', 'both', 'pt both'],
    ['English when the current table lacks the key', 'es', 'onlyEn', 'en only'],
    ['the key itself when English lacks it too', 'pt', 'swap.status.lost', 'swap.status.lost'],
  ] as const)('%s', (_case, lang, key, expected) => {
    expect(translate(lang, key, tables)).toBe(expected);
  });

  it('has every key in every language, none empty', () => {
    const keys = Object.keys(TABLES.en);
    expect(keys).toHaveLength(109);
    for (const { code } of LANGUAGES) {
      expect(Object.keys(TABLES[code]).sort()).toEqual([...keys].sort());
      for (const key of keys) expect(TABLES[code][key]).not.toBe('');
    }
  });
});

describe('typed keys', () => {
  it('takes table keys and swap badge keys, and refuses anything else when compiled', () => {
    const seen: string[] = [];
    const t: I18n['t'] = (key) => (seen.push(key), key);
    t('auth.login');
    t(`swap.status.${'lost' as string}`);
    // @ts-expect-error not a key of the tables
    t('auth.logn');
    // @ts-expect-error a key built at run time is not a key
    t(`nav.${'lives' as string}`);
    expect(seen).toEqual(['auth.login', 'swap.status.lost', 'auth.logn', 'nav.lives']);
  });
});

function Probe() {
  const { t } = useI18n();
  return <p>{t('auth.login')}</p>;
}

describe('choosing a language', () => {
  it('switches texts, stores the code and sets the document language', () => {
    localStorage.setItem('lm_lang', 'pt');
    render(
      <I18nProvider>
        <FlagButtons />
        <Probe />
      </I18nProvider>,
    );
    expect(document.documentElement.lang).toBe('pt');
    expect(screen.getByText('Entrar')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Português' }).className).toBe('flag-btn on');

    fireEvent.click(screen.getByRole('button', { name: 'Español' }));

    expect(screen.getByText('Iniciar sesión')).toBeTruthy();
    expect(document.documentElement.lang).toBe('es');
    expect(localStorage.getItem('lm_lang')).toBe('es');
    expect(screen.getByRole('button', { name: 'Español' }).className).toBe('flag-btn on');
    expect(screen.getByRole('button', { name: 'Português' }).className).toBe('flag-btn');
  });
});
