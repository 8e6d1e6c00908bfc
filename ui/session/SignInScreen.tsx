import { useEffect, useRef, useState } from 'preact/hooks';
import logoUrl from '../assets/logo.png';
import { login, register } from '../api/auth';
import type { UserRecord } from '../api/types';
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
  const { t } = useI18n();
  const [mode, setMode] = useState<Mode>('login');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [busy, setBusy] = useState(false);
  // A successful sign-in usually replaces this screen before its answer is done with.
  const { isMounted } = useLatestGuard();
  const registering = mode === 'register';
  // Typing at once goes to the e-mail field.
  const emailField = useRef<HTMLInputElement>(null);
  useEffect(() => emailField.current?.focus(), []);

  const switchMode = () => {
    setError('');
    setNotice('');
    setMode(registering ? 'login' : 'register');
  };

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
          setMode('login');
          setNotice(answer.message || t('auth.pendingMsg'));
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
      <form class="card login" onSubmit={submit}>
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
          value={email}
          onInput={(e) => setEmail(e.currentTarget.value)}
        />
        <label for="auth-password">{t('auth.password')}</label>
        <input
          id="auth-password"
          type="password"
          autocomplete={registering ? 'new-password' : 'current-password'}
          required
          value={password}
          onInput={(e) => setPassword(e.currentTarget.value)}
        />
        <button type="submit" class="btn-ico" disabled={busy}>
          {busy && <Spinner size={15} />}
          {busy
            ? t(registering ? 'auth.registering' : 'auth.loggingIn')
            : t(registering ? 'auth.register' : 'auth.login')}
        </button>
        <div class="err" role="alert">
          {error}
        </div>
        <div class="live-msgs" role="status">
          {notice && <div class="ok-msg">{notice}</div>}
        </div>
        <div class="muted small switch">
          {registering ? t('auth.hasAccount') : t('auth.noAccount')}{' '}
          <a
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
