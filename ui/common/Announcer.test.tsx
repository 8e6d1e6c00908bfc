import { render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { Announcer } from './Announcer';
import { splitGlyph } from './GlyphText';

describe('announcer', () => {
  it('inserts each new message as a new node of an ever-present region, and nothing for none', () => {
    const show = (message: string) => (
      <Announcer kind="alert" class="err" messageClass="m" message={message} lang="pt" />
    );
    const r = render(show(''));
    const region = r.container.querySelector('.err')!;
    expect(region.getAttribute('role')).toBe('alert');
    expect(region.childElementCount).toBe(0);
    r.rerender(show('Senha errada'));
    const first = region.firstElementChild!;
    expect([first.className, first.textContent, first.getAttribute('lang')]).toEqual(['m', 'Senha errada', 'pt']);
    r.rerender(show('Senha errada'));
    expect(region.firstElementChild).toBe(first);
    r.rerender(show('HTTP 500'));
    expect(region.firstElementChild).not.toBe(first);
    expect(region.textContent).toBe('HTTP 500');
    expect(r.container.querySelector('.err')).toBe(region);
    r.rerender(show(''));
    r.rerender(show('HTTP 500'));
    expect(region.childElementCount).toBe(1);
  });

  it.each([
    ['polite', 'aria-live', 'polite'],
    ['status', 'role', 'status'],
  ] as const)('a %s region', (kind, attribute, value) => {
    const r = render(<Announcer kind={kind} message="x" />);
    expect(r.container.firstElementChild!.getAttribute(attribute)).toBe(value);
  });
});

describe('leading glyphs', () => {
  it.each([
    ['↻ Reload all', '↻', 'Reload all'],
    ['🔇 Muted', '🔇', 'Muted'],
    ['✓ Passwords match.', '✓', 'Passwords match.'],
    ['⚠ The server has no Kick credentials configured yet.', '⚠', 'The server has no Kick credentials configured yet.'],
    ['Reload all', '', 'Reload all'],
    ['160p', '', '160p'],
    ['● 4 online', '●', '4 online'],
  ])('%s', (text, glyph, words) => {
    expect(splitGlyph(text)).toEqual({ glyph, words });
  });
});
