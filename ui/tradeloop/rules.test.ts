import { describe, expect, it } from 'vitest';
import { cardKeys } from './records';
import { swapActions } from './swapActions';
import { fitToLimit, numericValue } from './textLimit';
import { trustColour, trustScore } from './trust';

describe('swap actions by status, role and own confirmation', () => {
  // [status, role, iConfirmed, buttons as "action:classes"]
  it.each<[string, string, boolean, string[]]>([
    ['pending', 'target', false, ['accept:btn-ico', 'decline:ghost btn-ico']],
    ['pending', 'requester', false, ['cancel:ghost']],
    ['pending', 'requester', true, ['cancel:ghost']],
    ['pending', 'observer', false, []],
    ['accepted', 'target', false, ['confirm:', 'cancel:ghost', 'dispute:ghost danger']],
    ['accepted', 'requester', false, ['confirm:', 'cancel:ghost', 'dispute:ghost danger']],
    ['accepted', 'target', true, ['cancel:ghost', 'dispute:ghost danger']],
    ['accepted', 'requester', true, ['cancel:ghost', 'dispute:ghost danger']],
    ['completed', 'target', false, []],
    ['completed', 'requester', true, []],
    ['declined', 'target', false, []],
    ['cancelled', 'requester', false, []],
    ['disputed', 'target', false, []],
    ['disputed', 'requester', true, []],
    ['archived', 'target', false, []],
    ['', 'target', false, []],
  ])('%s as %s, confirmed %s', (status, role, iConfirmed, expected) => {
    expect(swapActions({ status, role, iConfirmed }).map((b) => `${b.action}:${b.classes}`)).toEqual(expected);
  });

  it('labels each button with its own key and icon', () => {
    const pending = swapActions({ status: 'pending', role: 'target', iConfirmed: false });
    expect(pending.map((b) => [b.label, b.icon])).toEqual([
      ['swap.accept', 'check'],
      ['swap.decline', 'cross'],
    ]);
    const accepted = swapActions({ status: 'accepted', role: 'target', iConfirmed: false });
    expect(accepted.map((b) => b.label)).toEqual(['swap.confirm', 'swap.cancel', 'swap.dispute']);
  });

  it('counts only a true iConfirmed as confirmed', () => {
    for (const odd of ['true', 1, null, undefined]) {
      expect(swapActions({ status: 'accepted', role: 'target', iConfirmed: odd })[0]!.action).toBe('confirm');
    }
  });
});

describe('trust', () => {
  it.each([
    [100, '#6ee7b7'],
    [80, '#6ee7b7'],
    [79, '#fbbf24'],
    [79.9, '#fbbf24'],
    [50, '#fbbf24'],
    [49, '#f87171'],
    [0, '#f87171'],
  ])('%s is drawn in %s', (score, colour) => {
    expect(trustColour(score)).toBe(colour);
  });

  it.each<[unknown, number]>([
    [65, 65],
    [150, 100],
    [-5, 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
    ['90', 0],
    [null, 0],
    [undefined, 0],
  ])('a score of %j reads %s', (raw, score) => {
    expect(trustScore(raw)).toBe(score);
  });
});

describe('the 280-character limit', () => {
  const full = 'x'.repeat(280);
  const long = 'y'.repeat(300);
  // [case, before, after the edit, kept]
  it.each<[string, string, string, string]>([
    ['typing below the limit', 'ab', 'abc', 'abc'],
    ['typing into a full field is refused', full, `${full}z`, full],
    ['typing in the middle of a full field is refused', full, `xx!${full.slice(2)}`, full],
    [
      'a paste is cut to the room left',
      'x'.repeat(270),
      `${'x'.repeat(270)}${'p'.repeat(20)}`,
      `${'x'.repeat(270)}${'p'.repeat(10)}`,
    ],
    [
      'a paste in the middle keeps the text after it',
      `a${'x'.repeat(276)}b`,
      `a${'P'.repeat(5)}${'x'.repeat(276)}b`,
      `a${'P'.repeat(2)}${'x'.repeat(276)}b`,
    ],
    ['a paste over a selection gets the selection’s room', full, `${'q'.repeat(290)}`, 'q'.repeat(280)],
    ['deleting from a longer received text is allowed', long, long.slice(1), long.slice(1)],
    ['typing into a longer received text is refused', long, `${long}z`, long],
  ])('%s', (_case, before, after, kept) => {
    expect(fitToLimit(before, after, 280)).toBe(kept);
  });

  it('never cuts a character in half', () => {
    expect(fitToLimit('x'.repeat(279), `${'x'.repeat(279)}😀`, 280)).toBe('x'.repeat(279));
  });
});

describe('number field value', () => {
  it.each<[string, number]>([
    ['3', 3],
    ['', 0],
    ['  ', 0],
    ['0', 0],
    ['2.5', 2.5],
    ['abc', 0],
  ])('%j stores %s', (text, value) => {
    expect(numericValue(text)).toBe(value);
  });
});

describe('card keys', () => {
  it('are unique even for repeated or missing identities', () => {
    const keys = cardKeys([1, '1', 1, null, null, 'a']);
    expect(new Set(keys).size).toBe(6);
    expect(keys[0]).toBe('number:1');
    expect(keys[1]).toBe('string:1');
  });
});
