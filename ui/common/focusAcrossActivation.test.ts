import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { keepFocusAcrossActivation } from './focusAcrossActivation';

describe('focus across a window activation', () => {
  let stop: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<button id="a">a</button><button id="b">b</button>';
    stop = keepFocusAcrossActivation();
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  const activate = () => {
    window.dispatchEvent(new FocusEvent('focus'));
    vi.runAllTimers();
  };

  it('gives the focus back to the control the member left', () => {
    document.getElementById('b')!.focus();
    (document.activeElement as HTMLElement).blur();
    expect(document.activeElement).toBe(document.body);
    activate();
    expect(document.activeElement?.id).toBe('b');
  });

  it('focuses a control that kept the focus once more, once for each activation', () => {
    const b = document.getElementById('b')!;
    b.focus();
    const focused = vi.fn();
    b.addEventListener('focus', focused);
    window.dispatchEvent(new FocusEvent('focus'));
    activate();
    expect(document.activeElement).toBe(b);
    expect(focused).toHaveBeenCalledTimes(1);
  });

  it('leaves a focus that something else took, and a control that is gone', () => {
    document.getElementById('b')!.focus();
    document.getElementById('a')!.focus();
    activate();
    expect(document.activeElement?.id).toBe('a');

    (document.activeElement as HTMLElement).blur();
    document.getElementById('a')!.remove();
    activate();
    expect(document.activeElement).toBe(document.body);
  });
});
