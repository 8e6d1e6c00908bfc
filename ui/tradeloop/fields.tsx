// The two form fields of the board whose rules go beyond a plain input.
import type { JSX } from 'preact';
import { finiteNumber } from '../api/readers';
import { fitToLimit, numericValue } from './textLimit';

interface NumberFieldProps {
  id?: string;
  value: unknown;
  onValue: (value: number) => void;
  /** Announced as required; nothing is checked (the form does not validate). */
  required?: boolean;
}

/**
 * Stores the numeric value of its text: an emptied field stores 0 and shows 0. The minimum of
 * 1 only bounds the step controls; nothing is clamped.
 */
export function NumberField({ id, value, onValue, required }: NumberFieldProps) {
  const n = finiteNumber(value);
  const shown = n === null ? '' : String(n);
  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const next = numericValue(input.value);
    // The view may not redraw when the stored number stays the same, so the field is set here.
    if (input.value.trim() === '') input.value = '0';
    onValue(next);
  };
  return <input id={id} type="number" min={1} required={required} value={shown} onInput={onInput} />;
}

interface LimitedTextFieldProps {
  id?: string;
  value: string;
  max: number;
  placeholder?: string;
  onValue: (value: string) => void;
}

/**
 * A one-line text field of at most `max` characters as typed or pasted. The browser's own
 * limit does it where it can; the same rule is applied here for input that bypasses it. A
 * longer text handed in is shown whole.
 */
export function LimitedTextField({ id, value, max, placeholder, onValue }: LimitedTextFieldProps) {
  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const typed = input.value;
    const kept = fitToLimit(value, typed, max);
    if (kept !== typed) {
      const caret = Math.max(0, (input.selectionStart ?? typed.length) - (typed.length - kept.length));
      input.value = kept;
      input.setSelectionRange(caret, caret);
    }
    onValue(kept);
  };
  return <input id={id} type="text" maxLength={max} value={value} placeholder={placeholder} onInput={onInput} />;
}
