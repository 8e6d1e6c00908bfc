export function Spinner({ size = 20 }: { size?: number }) {
  return <span class="lm-spinner" style={{ width: `${size}px`, height: `${size}px` }} aria-hidden="true" />;
}
