/** Characters 4 and 5 of the preferred language tag, upper-cased ("pt-BR" → "BR"), or "??". */
export function registrationCountry(tag: string | null | undefined): string {
  return (tag ?? '').slice(3, 5).toUpperCase() || '??';
}
