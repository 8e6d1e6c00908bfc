// Viewer counts use Brazilian Portuguese digit grouping in every language: 12345 → 12.345.
export function formatViewers(viewers: number): string {
  if (!Number.isFinite(viewers)) return '0';
  const digits = String(Math.trunc(Math.abs(viewers)));
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return viewers <= -1 ? `-${grouped}` : grouped;
}
