import { describe, expect, it } from 'vitest';
import { isReady, passwordHint } from './passwordRules';

const SIX = 'abcdef';

describe('password hint and readiness', () => {
  // [new, confirmation, hint, ready with a current password]
  it.each([
    ['', '', null, false],
    ['abcde', 'abcde', 'bad pw.tooShort', false],
    ['', 'abc', 'bad pw.tooShort', false],
    ['abc', '', 'bad pw.tooShort', false],
    [SIX, '', null, false],
    [SIX, 'abcdeg', 'bad pw.mismatch', false],
    [SIX, `${SIX} `, 'bad pw.mismatch', false],
    [SIX, SIX, 'good pw.match', true],
    // Code units, as the text field counts: two emoji and two letters make six.
    ['😀😀ab', '😀😀ab', 'good pw.match', true],
    ['😀ab', '😀ab', 'bad pw.tooShort', false],
    ['x'.repeat(1000), 'x'.repeat(1000), 'good pw.match', true],
    ['Ação12', 'Acao12', 'bad pw.mismatch', false],
  ])('new %j, confirmation %j: hint %j, ready %j', (next, confirmation, hint, ready) => {
    const tone = passwordHint(next, confirmation);
    expect(tone && `${tone.good ? 'good' : 'bad'} ${tone.key}`).toBe(hint);
    expect(isReady({ current: 'old-secret', next, confirmation })).toBe(ready);
  });

  it('is never ready without the current password', () => {
    expect(isReady({ current: '', next: SIX, confirmation: SIX })).toBe(false);
  });
});
