import { useRef, useState } from 'preact/hooks';
import { changePassword } from '../api/me';
import { Announcer, SERVER_LANG } from '../common/Announcer';
import { GlyphText } from '../common/GlyphText';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { useI18n } from '../i18n';
import { failureText } from './failureText';
import { isReady, passwordHint, type PasswordFields } from './passwordRules';

const EMPTY: PasswordFields = { current: '', next: '', confirmation: '' };

interface Result {
  good: boolean;
  text: string;
}

const toneColour = (good: boolean) => (good ? 'var(--accent)' : 'var(--danger)');

export function PasswordForm({ token }: { token: string }) {
  const { t, lang } = useI18n();
  const [fields, setFields] = useState<PasswordFields>(EMPTY);
  const [result, setResult] = useState<Result | null>(null);
  const [busy, setBusyState] = useState(false);
  // Checked synchronously: a second Enter before the next render must not send again.
  const busyNow = useRef(false);
  const { isMounted } = useLatestGuard();

  const ready = isReady(fields);
  const hint = passwordHint(fields.next, fields.confirmation);

  const setBusy = (value: boolean) => {
    busyNow.current = value;
    setBusyState(value);
  };

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busyNow.current) return;
    setResult(null);
    if (!ready) return;
    setBusy(true);
    try {
      await changePassword(token, fields.current, fields.next);
      if (!isMounted()) return;
      setResult({ good: true, text: t('pw.changed') });
      setFields(EMPTY);
    } catch (failure) {
      if (!isMounted()) return;
      setResult({ good: false, text: failureText(failure) });
    }
    setBusy(false);
  };

  const field = (name: keyof PasswordFields, label: string, autocomplete: string) => (
    <div class="pw-field">
      <label for={`pw-${name}`}>{label}</label>
      <input
        id={`pw-${name}`}
        type="password"
        required
        // Empty is not announced as invalid before anything is typed.
        aria-invalid={fields[name] === '' ? false : undefined}
        autocomplete={autocomplete}
        value={fields[name]}
        onInput={(e) => {
          const value = (e.currentTarget as HTMLInputElement).value;
          setFields((now) => ({ ...now, [name]: value }));
        }}
      />
    </div>
  );

  return (
    <form class="card pw-card" onSubmit={submit} noValidate>
      <h2 class="pw-title">{t('pw.title')}</h2>
      {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
      <div class="pw-row" key={lang}>
        {field('current', t('pw.current'), 'current-password')}
        {field('next', t('pw.new'), 'new-password')}
        {field('confirmation', t('pw.confirm'), 'new-password')}
        {/* While busy it shows "…" but keeps its name. */}
        <button type="submit" disabled={busy || !ready} aria-label={busy ? t('pw.save') : undefined}>
          {busy ? '…' : t('pw.save')}
        </button>
      </div>
      {/* Both lines are read out as they change; each is its own region so one never repeats the other. */}
      <Announcer
        kind="polite"
        class="live-msgs"
        as="p"
        messageClass="small pw-hint"
        messageStyle={hint ? { color: toneColour(hint.good), fontWeight: 600 } : undefined}
        message={hint ? t(hint.key) : ''}
      >
        {hint && <GlyphText text={t(hint.key)} />}
      </Announcer>
      <Announcer
        kind="status"
        class="live-msgs"
        as="p"
        messageClass="small pw-result"
        messageStyle={result ? { color: toneColour(result.good) } : undefined}
        message={result?.text ?? ''}
        lang={result && !result.good ? SERVER_LANG : undefined}
      />
    </form>
  );
}
