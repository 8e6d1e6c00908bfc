/** Only https pictures: an address from the club server must not point the page elsewhere. */
export function safePicture(value: unknown): string | null {
  if (typeof value !== 'string' || value === '') return null;
  try {
    return new URL(value).protocol === 'https:' ? value : null;
  } catch {
    return null;
  }
}
