export const MESSAGE_LIMIT = 280;

/**
 * What a text field limited to `max` characters holds after an edit turned `before` into
 * `after`: as the browser's own length limit does it, an insertion is cut to the room left
 * (typing into a full field is refused, a paste is cut), while deleting is always allowed,
 * even from a longer text the field was given.
 */
export function fitToLimit(before: string, after: string, max: number): string {
  if (after.length <= max || after.length <= before.length) return after;
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix += 1;
  let suffix = 0;
  while (
    suffix < before.length - prefix &&
    suffix < after.length - prefix &&
    before[before.length - 1 - suffix] === after[after.length - 1 - suffix]
  )
    suffix += 1;
  const room = max - (prefix + suffix);
  if (room <= 0) return before;
  const inserted = after.slice(prefix, after.length - suffix);
  return after.slice(0, prefix) + cutAt(inserted, room) + after.slice(after.length - suffix);
}

// Never leaves half of a surrogate pair behind.
function cutAt(text: string, room: number): string {
  const cut = text.slice(0, room);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** The numeric value of a number field's text; an emptied or unreadable field is 0. */
export function numericValue(text: string): number {
  const value = Number(text);
  return text.trim() === '' || !Number.isFinite(value) ? 0 : value;
}
