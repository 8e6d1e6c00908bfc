import type { JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { isRecord } from '../api/readers';
import { getSwapProfile, saveSwapProfile } from '../api/swaps';
import type { SwapProfile } from '../api/types';
import { Announcer } from '../common/Announcer';
import { GlyphText } from '../common/GlyphText';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { useOneShotTimers } from '../common/hooks/useOneShotTimers';
import { CardHead } from '../common/CardHead';
import { useI18n } from '../i18n';
import { LimitedTextField, NumberField } from './fields';
import { MESSAGE_LIMIT } from './textLimit';

export const SAVED_MARK_MS = 1500;

const DEFAULT_PROFILE: SwapProfile = { available: false, quantity: 1, autoAccept: false, message: '' };

/**
 * The member's swap availability. The profile is loaded once, when the card is created with
 * the board at sign-in; edits stay in the card until saved. Loads and saves fail silently.
 */
export function AvailabilityCard({ token }: { token: string }) {
  const { t, lang } = useI18n();
  const [form, setForm] = useState<SwapProfile>(DEFAULT_PROFILE);
  const [saved, setSaved] = useState(false);
  const { isMounted } = useLatestGuard();
  const timers = useOneShotTimers();

  // Once: the token stays the same for the card's whole life.
  useEffect(() => {
    getSwapProfile(token).then(
      // The answer replaces the form whole, over edits made while it was on its way.
      (profile) => isMounted() && isRecord(profile) && setForm(profile as SwapProfile),
      () => {},
    );
  }, []);

  const edit = <K extends keyof SwapProfile>(field: K, value: SwapProfile[K]) =>
    setForm((current) => ({ ...current, [field]: value }));

  const save = () => {
    saveSwapProfile(token, form).then(
      () => {
        if (!isMounted()) return;
        setSaved(true);
        // Each success has its own timer; the first to run out clears the mark.
        timers.after(SAVED_MARK_MS, () => setSaved(false));
      },
      () => {},
    );
  };

  const toggle = (field: 'available' | 'autoAccept') => (e: JSX.TargetedEvent<HTMLInputElement>) =>
    edit(field, e.currentTarget.checked);

  return (
    <div class="card feature-card swap-avail">
      <CardHead icon="swap" badge="net" title={t('swap.availTitle')} />
      <label class="row-toggle">
        <span>{t('swap.available')}</span>
        <input type="checkbox" key={lang} checked={form.available === true} onChange={toggle('available')} />
      </label>
      <label for="swap-avail-quantity">{t('swap.quantity')}</label>
      <NumberField key={lang} id="swap-avail-quantity" value={form.quantity} onValue={(v) => edit('quantity', v)} />
      <div class="muted small">{t('swap.quantityHint')}</div>
      <label class="row-toggle">
        <span>{t('swap.autoAccept')}</span>
        <input type="checkbox" key={lang} checked={form.autoAccept === true} onChange={toggle('autoAccept')} />
      </label>
      <label for="swap-avail-message">{t('swap.message')}</label>
      <LimitedTextField
        key={lang}
        id="swap-avail-message"
        value={typeof form.message === 'string' ? form.message : ''}
        max={MESSAGE_LIMIT}
        placeholder={t('swap.messagePlaceholder')}
        onValue={(v) => edit('message', v)}
      />
      {/* Controls are made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
      <button type="button" class="swap-save" key={lang} onClick={save}>
        {saved ? <GlyphText text={`✓ ${t('swap.saved')}`} /> : t('swap.save')}
      </button>
      {/* The button keeps focus while its text changes, which WebKitGTK does not tell; the mark is also said. */}
      <Announcer kind="status" class="live-msgs sr-only" message={saved ? t('swap.saved') : ''} />
    </div>
  );
}
