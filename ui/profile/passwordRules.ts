// The password form's derived values. Lengths are counted as the text field counts them, in
// UTF-16 code units, so an emoji counts twice.
import type { TranslationKey } from '../i18n';

export const MIN_PASSWORD_LENGTH = 6;

export interface PasswordFields {
  current: string;
  next: string;
  confirmation: string;
}

export interface Tone {
  good: boolean;
  key: TranslationKey;
}

export const isLongEnough = (next: string) => next.length >= MIN_PASSWORD_LENGTH;

export const isMatching = (next: string, confirmation: string) => next !== '' && next === confirmation;

export const isReady = ({ current, next, confirmation }: PasswordFields) =>
  current !== '' && isLongEnough(next) && isMatching(next, confirmation);

/** The live hint under the form: the first matching row of the rule table, or none. */
export function passwordHint(next: string, confirmation: string): Tone | null {
  if (next === '' && confirmation === '') return null;
  if (!isLongEnough(next)) return { good: false, key: 'pw.tooShort' };
  if (confirmation === '') return null;
  if (confirmation === next) return { good: true, key: 'pw.match' };
  return { good: false, key: 'pw.mismatch' };
}
