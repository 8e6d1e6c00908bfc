/** Stands where a list has nothing to show: one centred, muted line. */
export function EmptyBox({ text }: { text: string }) {
  return <div class="mv-empty">{text}</div>;
}
