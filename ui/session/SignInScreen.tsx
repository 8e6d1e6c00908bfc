import { useEffect, useRef, useState } from 'preact/hooks';
import logoUrl from '../assets/logo.png';
import { login, register } from '../api/auth';
import type { UserRecord } from '../api/types';
import { Announcer, SERVER_LANG } from '../common/Announcer';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { FlagButtons, useI18n } from '../i18n';
import { registrationCountry } from './registrationCountry';
import { Spinner } from '../common/Spinner';
import { VersionBadge } from '../common/VersionBadge';

type Mode = 'login' | 'register';

export interface SignInScreenProps {
  onSignedIn: (token: string, user: UserRecord | null | undefined) => void;
}

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export function SignInScreen({ onSignedIn }: SignInScreenProps) {
  const { t, lang } = useI18n();
  const [mode, setMode] = useState<Mode>('login');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [noticeFromServer, setNoticeFromServer] = useState(false);
  const [busy, setBusy] = useState(false);
  // A successful sign-in usually replaces this screen before its answer is done with.
  const { isMounted } = useLatestGuard();
  const registering = mode === 'register';
  // Typing at once goes to the e-mail field.
  const emailField = useRef<HTMLInputElement>(null);
  useEffect(() => emailField.current?.focus(), []);
  // The submit button and the switch link are made anew with each mode (their names change);
  // the one that had focus keeps it.
  const submitButton = useRef<HTMLButtonElement>(null);
  const switchLink = useRef<HTMLAnchorElement>(null);
  const refocus = useRef<typeof submitButton | typeof switchLink | null>(null);
  const changeMode = (next: Mode) => {
    const focused = document.activeElement;
    refocus.current = [submitButton, switchLink].find((r) => r.current !== null && r.current === focused) ?? null;
    setMode(next);
  };
  useEffect(() => {
    refocus.current?.current?.focus();
    refocus.current = null;
  }, [mode]);

  const switchMode = () => {
    setError('');
    setNotice('');
    changeMode(registering ? 'login' : 'register');
  };
  // An empty required field is not announced as invalid before anything is typed in it.
  const untouched = (value: string) => (value === '' ? false : undefined);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    setNotice('');
    setBusy(true);
    try {
      if (registering) {
        const answer = await register({ email, name, password, country: registrationCountry(navigator.language) });
        if (answer.token) {
          onSignedIn(answer.token, answer.user);
        } else {
          // Waiting for an administrator's approval.
          changeMode('login');
          setNotice(answer.message || t('auth.pendingMsg'));
          setNoticeFromServer(!!answer.message);
          setPassword('');
        }
      } else {
        const answer = await login(email, password);
        onSignedIn(answer.token, answer.user);
      }
    } catch (failure) {
      if (isMounted()) setError(messageOf(failure));
    } finally {
      if (isMounted()) setBusy(false);
    }
  };

  return (
    <div class="screen center" role="main">
      <div class="auth-lang">
        <VersionBadge />
        <FlagButtons />
      </div>
      {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
      <form class="card login" key={lang} onSubmit={submit}>
        <h1>
          <img class="logo logo-lg" src={logoUrl} alt="Lumora" />
        </h1>
        <div class="muted">{registering ? t('auth.createSubtitle') : t('app.tagline')}</div>
        {registering && (
          <>
            <label for="auth-name">{t('auth.name')}</label>
            <input
              id="auth-name"
              type="text"
              autocomplete="name"
              required
              aria-invalid={untouched(name)}
              value={name}
              onInput={(e) => setName(e.currentTarget.value)}
            />
          </>
        )}
        <label for="auth-email">{t('auth.email')}</label>
        <input
          ref={emailField}
          id="auth-email"
          type="email"
          autocomplete="username"
          required
          aria-invalid={untouched(email)}
          value={email}
          onInput={(e) => setEmail(e.currentTarget.value)}
        />
        <label for="auth-password">{t('auth.password')}</label>
        <input
          id="auth-password"
          type="password"
          autocomplete={registering ? 'new-password' : 'current-password'}
          required
          aria-invalid={untouched(password)}
          value={password}
          onInput={(e) => setPassword(e.currentTarget.value)}
        />
        <button type="submit" class="btn-ico" key={mode} ref={submitButton} disabled={busy}>
          {busy && <Spinner size={15} />}
          {busy
            ? t(registering ? 'auth.registering' : 'auth.loggingIn')
            : t(registering ? 'auth.register' : 'auth.login')}
        </button>
        <Announcer kind="alert" class="err" message={error} lang={SERVER_LANG} />
        <Announcer
          kind="status"
          class="live-msgs"
          messageClass="ok-msg"
          message={notice}
          lang={noticeFromServer ? SERVER_LANG : undefined}
        />
        <div class="muted small switch">
          {registering ? t('auth.hasAccount') : t('auth.noAccount')}{' '}
          <a
            key={mode}
            ref={switchLink}
            role="button"
            tabIndex={0}
            onClick={switchMode}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                switchMode();
              }
            }}
          >
            {registering ? t('auth.backToLogin') : t('auth.createOne')}
          </a>
        </div>
      </form>
    </div>
  );
}
