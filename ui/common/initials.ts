/** First character of each word of the name, the first two of those, upper-cased. */
export function initials(name: string | null | undefined): string {
  const firsts = (name ?? '')
    .split(/\s+/)
    .filter((piece) => piece !== '')
    .map((piece) => Array.from(piece)[0])
    .join('');
  return Array.from(firsts).slice(0, 2).join('').toUpperCase();
}
