// WebKitGTK freezes a playing video whose element is moved in the page, and a keyed list
// moves elements when its children reorder. So tiles are rendered in first-seen order, which
// only ever drops and appends, and placed on screen by CSS `order` instead.

/** Slugs still present, in the order first seen; new slugs appended in the feed's order. */
export function stableOrder(previous: readonly string[], slugs: readonly string[]): string[] {
  const present = new Set(slugs);
  const kept = previous.filter((slug) => present.has(slug));
  const known = new Set(kept);
  for (const slug of slugs) {
    if (!known.has(slug)) {
      kept.push(slug);
      known.add(slug);
    }
  }
  return kept;
}
