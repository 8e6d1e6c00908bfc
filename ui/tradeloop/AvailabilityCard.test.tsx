import { fireEvent } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { getSwapProfile, saveSwapProfile } from '../api/swaps';
import type { SwapProfile } from '../api/types';
import { AvailabilityCard } from './AvailabilityCard';
import { deferred, renderEn, settle, t, withBoardTestPage } from './testSupport';
import { advance } from '../common/testing/pageTest';

vi.mock('../api/swaps', () => ({ getSwapProfile: vi.fn(), saveSwapProfile: vi.fn() }));

withBoardTestPage();

function mountCard() {
  const r = renderEn(<AvailabilityCard token="tok" />);
  const [available, autoAccept] = r.all<HTMLInputElement>('input[type=checkbox]');
  return {
    ...r,
    available: available!,
    autoAccept: autoAccept!,
    quantity: r.q<HTMLInputElement>('input[type=number]')!,
    message: r.q<HTMLInputElement>('input[type=text]')!,
    save: r.q<HTMLButtonElement>('button')!,
  };
}

const type = (input: HTMLInputElement, value: string) => fireEvent.input(input, { target: { value } });
const sent = () => vi.mocked(saveSwapProfile).mock.calls.map(([, profile]) => profile);

describe('availability card', () => {
  it('starts from the defaults, loads once, and keeps unknown fields to send them back', async () => {
    const load = deferred<SwapProfile>();
    vi.mocked(getSwapProfile).mockReturnValue(load.promise);
    vi.mocked(saveSwapProfile).mockResolvedValue(undefined);
    const c = mountCard();
    expect(getSwapProfile).toHaveBeenCalledWith('tok');
    expect([c.available.checked, c.quantity.value, c.autoAccept.checked, c.message.value]).toEqual([
      false,
      '1',
      false,
      '',
    ]);

    await load.resolve({ available: true, quantity: 4, autoAccept: true, message: 'oi', tier: 2, notes: { a: 1 } });
    expect([c.available.checked, c.quantity.value, c.autoAccept.checked, c.message.value]).toEqual([
      true,
      '4',
      true,
      'oi',
    ]);

    fireEvent.click(c.autoAccept);
    type(c.message, 'oi!');
    expect(saveSwapProfile).not.toHaveBeenCalled();
    fireEvent.click(c.save);
    expect(sent()).toEqual([
      { available: true, quantity: 4, autoAccept: false, message: 'oi!', tier: 2, notes: { a: 1 } },
    ]);
    expect(getSwapProfile).toHaveBeenCalledTimes(1);
  });

  it('lets a late profile replace edits made while it was on its way', async () => {
    const load = deferred<SwapProfile>();
    vi.mocked(getSwapProfile).mockReturnValue(load.promise);
    const c = mountCard();
    fireEvent.click(c.available);
    expect(c.available.checked).toBe(true);
    await load.resolve({ available: false, quantity: 2, autoAccept: false, message: '' });
    expect(c.available.checked).toBe(false);
    expect(c.quantity.value).toBe('2');
  });

  it('sends an emptied quantity as 0 and shows 0', async () => {
    vi.mocked(getSwapProfile).mockResolvedValue({ available: true, quantity: 3, autoAccept: false, message: '' });
    vi.mocked(saveSwapProfile).mockResolvedValue(undefined);
    const c = mountCard();
    await settle();
    type(c.quantity, '');
    await settle();
    expect(c.quantity.value).toBe('0');
    fireEvent.click(c.save);
    expect(sent()[0]!.quantity).toBe(0);
  });

  it('keeps the form and shows nothing when loading or saving fails', async () => {
    vi.mocked(getSwapProfile).mockRejectedValue(new Error('HTTP 500'));
    vi.mocked(saveSwapProfile).mockRejectedValue(new Error('HTTP 500'));
    const c = mountCard();
    await settle();
    type(c.message, 'hello');
    fireEvent.click(c.save);
    await settle();
    expect(c.save.textContent).toBe(t('swap.save'));
    expect(c.message.value).toBe('hello');
    expect(c.container.querySelector('.err')).toBeNull();
  });

  it('shows the saved mark from the first success until 1500 ms after it, whatever follows', async () => {
    vi.useFakeTimers();
    vi.mocked(getSwapProfile).mockReturnValue(new Promise(() => {}));
    vi.mocked(saveSwapProfile).mockResolvedValue(undefined);
    const c = mountCard();
    const saved = `✓ ${t('swap.saved')}`;

    fireEvent.click(c.save);
    await advance(0);
    expect(c.save.textContent).toBe(saved);
    await advance(1000);
    fireEvent.click(c.save);
    await advance(0);
    expect(saveSwapProfile).toHaveBeenCalledTimes(2);
    await advance(499);
    expect(c.save.textContent).toBe(saved);
    await advance(1);
    // 1500 ms after the first success, about half a second after the second one.
    expect(c.save.textContent).toBe(t('swap.save'));
    await advance(1000);
    expect(c.save.textContent).toBe(t('swap.save'));
  });

  it('keeps the button enabled while saves are under way; each click sends its own', async () => {
    vi.mocked(getSwapProfile).mockReturnValue(new Promise(() => {}));
    vi.mocked(saveSwapProfile).mockReturnValue(new Promise(() => {}));
    const c = mountCard();
    fireEvent.click(c.save);
    fireEvent.click(c.save);
    expect(c.save.disabled).toBe(false);
    expect(saveSwapProfile).toHaveBeenCalledTimes(2);
  });

  it('takes at most 280 message characters as typed or pasted, but shows a longer received one whole', async () => {
    const long = 'r'.repeat(300);
    vi.mocked(getSwapProfile).mockResolvedValue({ available: true, quantity: 1, autoAccept: false, message: '' });
    const c = mountCard();
    await settle();
    expect(c.message.maxLength).toBe(280);

    type(c.message, 'x'.repeat(280));
    type(c.message, `${'x'.repeat(280)}y`);
    expect(c.message.value).toBe('x'.repeat(280));
    type(c.message, 'x'.repeat(270));
    type(c.message, `${'x'.repeat(270)}${'p'.repeat(30)}`);
    expect(c.message.value).toBe(`${'x'.repeat(270)}${'p'.repeat(10)}`);

    c.unmount();
    vi.mocked(getSwapProfile).mockResolvedValue({ available: true, quantity: 1, autoAccept: false, message: long });
    const again = mountCard();
    await settle();
    expect(again.message.value).toBe(long);
  });

  it('keeps its form when the profile answer is not a record', async () => {
    vi.mocked(getSwapProfile).mockResolvedValue(null as unknown as SwapProfile);
    const c = mountCard();
    await settle();
    expect([c.available.checked, c.quantity.value, c.autoAccept.checked, c.message.value]).toEqual([
      false,
      '1',
      false,
      '',
    ]);
  });

  it('survives a profile with odd fields', async () => {
    vi.mocked(getSwapProfile).mockResolvedValue({
      available: 'yes',
      quantity: 'many',
      autoAccept: null,
      message: 42,
    } as unknown as SwapProfile);
    const c = mountCard();
    await settle();
    expect([c.available.checked, c.quantity.value, c.autoAccept.checked, c.message.value]).toEqual([
      false,
      '',
      false,
      '',
    ]);
    expect(c.q('.swap-avail')).not.toBeNull();
  });
});
