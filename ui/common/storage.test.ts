import { afterEach, describe, expect, it, vi } from 'vitest';
import { storedEntry } from './storage';

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('stored entry', () => {
  it('writes, reads back and removes its own key only', () => {
    localStorage.setItem('lm_other', 'kept');
    const entry = storedEntry('lm_test');
    expect(entry.read()).toBeNull();
    entry.write('one');
    expect(entry.read()).toBe('one');
    expect(localStorage.getItem('lm_test')).toBe('one');
    entry.remove();
    expect(entry.read()).toBeNull();
    expect(localStorage.getItem('lm_other')).toBe('kept');
  });

  it('reads as nothing stored and never throws when storage refuses', () => {
    const refuse = () => {
      throw new DOMException('denied', 'SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse });
    const entry = storedEntry('lm_test');
    expect(() => entry.write('x')).not.toThrow();
    expect(entry.read()).toBeNull();
    expect(() => entry.remove()).not.toThrow();
  });
});
