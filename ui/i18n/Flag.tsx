import type { JSX } from 'preact';

// The label is the drawing's accessible name.
export function Flag({ drawing, label }: { drawing: JSX.Element; label: string }) {
  return (
    <svg viewBox="0 0 28 20" role="img" aria-label={label}>
      {drawing}
    </svg>
  );
}
