import { expect, it } from 'vitest';
import { formatViewers } from './formatViewers';

it.each([
  [0, '0'],
  [999, '999'],
  [1000, '1.000'],
  [12345, '12.345'],
  [1234567, '1.234.567'],
  [-4321, '-4.321'],
  [Number.NaN, '0'],
])('groups %d as %s', (n, text) => {
  expect(formatViewers(n)).toBe(text);
});
