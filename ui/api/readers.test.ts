import { describe, expect, it } from 'vitest';
import { finiteNumber, httpsPicture, isRecord, recordList, recordOr, stringOr } from './readers';

const odd: [string, unknown][] = [
  ['null', null],
  ['undefined', undefined],
  ['array', [1]],
  ['string', 'x'],
  ['number', 3],
  ['boolean', true],
];

describe('readers of outside records', () => {
  it('takes only plain objects as records', () => {
    expect(isRecord({ a: 1 })).toBe(true);
    expect(isRecord({})).toBe(true);
    for (const [name, value] of odd) {
      expect(isRecord(value), name).toBe(false);
      expect(recordOr(value), name).toEqual({});
    }
    const record = { a: 1 };
    expect(recordOr(record)).toBe(record);
  });

  it.each([
    ['a string', 'x', 'x'],
    ['an empty string', '', ''],
    ['a number', 5, 'fallback'],
    ['null', null, 'fallback'],
    ['an object', {}, 'fallback'],
  ])('reads %s as text', (_name, value, expected) => {
    expect(stringOr(value, 'fallback')).toBe(expected);
  });

  it.each([
    [0, 0],
    [-2.5, -2.5],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    ['3', null],
    [null, null],
    [true, null],
  ])('reads %s as the finite number %s', (value, expected) => {
    expect(finiteNumber(value)).toBe(expected);
  });

  it('keeps the records of a list and says when there is no list', () => {
    expect(recordList([{ a: 1 }, null, 2, 'x', [3], { b: 2 }])).toEqual([{ a: 1 }, { b: 2 }]);
    expect(recordList([])).toEqual([]);
    expect(recordList({ 0: {} })).toBeNull();
    expect(recordList(null)).toBeNull();
  });

  it.each([
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['HTTPS://cdn.example/a.png', 'HTTPS://cdn.example/a.png'],
    ['http://cdn.example/a.png', null],
    ['javascript:alert(1)', null],
    ['data:image/png;base64,AAAA', null],
    ['/relative.png', null],
    ['', null],
    [42, null],
    [null, null],
  ])('loads the picture %s only over https', (value, expected) => {
    expect(httpsPicture(value)).toBe(expected);
  });
});
