// Translated texts may start with a glyph ("↻ Reload all", "✓ Saved"): shown, but kept out of
// the name a screen reader reads.
const LEADING_GLYPH = /^([\p{Extended_Pictographic}\u2190-\u2bff]\ufe0f?)\s+/u;

/** The text's leading glyph (or '') and the words after it. */
export function splitGlyph(text: string): { glyph: string; words: string } {
  const m = LEADING_GLYPH.exec(text);
  return m ? { glyph: m[1], words: text.slice(m[0].length) } : { glyph: '', words: text };
}

export function GlyphText({ text }: { text: string }) {
  const { glyph, words } = splitGlyph(text);
  if (!glyph) return <>{text}</>;
  return (
    <>
      <span aria-hidden="true">{glyph}</span> {words}
    </>
  );
}
