// Helpers of the page's own tests (never imported by the page itself).
import { act } from '@testing-library/preact';
import { vi } from 'vitest';

/** Moves the fake clock on by `ms`, running the timers and the view updates they cause. */
export const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

/** Lets answers that have settled, and the view updates they cause, run. */
export const flush = () => act(async () => {});

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (error: Error) => void;
}

/** A promise the test settles when it chooses. */
export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}
