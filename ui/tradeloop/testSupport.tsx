// Shared set-up for the board's view tests: English texts, a clean DOM, controllable answers.
import { act, cleanup, render } from '@testing-library/preact';
import type { ComponentChildren } from 'preact';
import { afterEach, beforeEach, vi } from 'vitest';
import { I18nProvider } from '../i18n';
import { translate } from '../i18n/translate';
import { deferred as plainDeferred, flush } from '../common/testing/pageTest';

export const t = (key: string) => translate('en', key);

export function withBoardTestPage(): void {
  beforeEach(() => localStorage.setItem('lm_lang', 'en'));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.clearAllMocks();
    localStorage.clear();
  });
}

export function renderEn(view: ComponentChildren) {
  const r = render(<I18nProvider>{view}</I18nProvider>);
  const q = <E extends Element = HTMLElement>(sel: string) => r.container.querySelector<E>(sel);
  const all = <E extends Element = HTMLElement>(sel: string) => [...r.container.querySelectorAll<E>(sel)];
  const button = (label: string) => all<HTMLButtonElement>('button').find((b) => b.textContent?.trim() === label);
  return { ...r, q, all, button };
}

export interface AnswerLater<T> {
  promise: Promise<T>;
  resolve: (value: T) => Promise<void>;
  reject: (error: Error) => Promise<void>;
}

/** An answer the test settles when it chooses, letting the view's callbacks run inside act. */
export function deferred<T>(): AnswerLater<T> {
  const later = plainDeferred<T>();
  return {
    promise: later.promise,
    resolve: (value) => act(async () => later.resolve(value)),
    reject: (error) => act(async () => later.reject(error)),
  };
}

/** Lets settled answers reach the view. */
export const settle = flush;
