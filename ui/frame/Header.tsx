import { useEffect, useRef } from 'preact/hooks';
import logoUrl from '../assets/logo.png';
import type { UserRecord } from '../api/types';
import { FlagButtons, useI18n, type TranslationKey } from '../i18n';
import type { HeartbeatStatus } from '../api/presence';
import { VersionBadge } from '../common/VersionBadge';
import { ConnectionStatus } from './ConnectionStatus';
import { Icon, type IconName } from '../common/icons';
import { ProfileChip } from './ProfileChip';

export type Tab = 'lives' | 'swap' | 'profile';

const TABS: readonly { tab: Tab; icon: IconName; key: TranslationKey }[] = [
  { tab: 'lives', icon: 'grid', key: 'nav.lives' },
  { tab: 'swap', icon: 'swap', key: 'nav.swap' },
  { tab: 'profile', icon: 'clock', key: 'nav.profile' },
];

export interface HeaderProps {
  tab: Tab;
  onTab: (tab: Tab) => void;
  status: HeartbeatStatus;
  token: string;
  user: UserRecord;
  onSignOut: () => void;
}

export function Header({ tab, onTab, status, token, user, onSignOut }: HeaderProps) {
  const { t, lang } = useI18n();
  const current = useRef<HTMLButtonElement>(null);
  // Signing in takes the focused form away: the current tab takes the focus, so keys go on
  // from the top of the frame and a screen reader says where the member is.
  useEffect(() => {
    if (!document.activeElement || document.activeElement === document.body) current.current?.focus();
  }, []);
  return (
    <header>
      <div class="brand">
        <h1>
          <img class="logo" src={logoUrl} alt="Lumora" />
        </h1>
        {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
        <nav class="nav" key={lang}>
          {TABS.map((item) => (
            <button
              key={item.tab}
              type="button"
              ref={item.tab === tab ? current : undefined}
              class={item.tab === tab ? 'on' : undefined}
              aria-current={item.tab === tab ? 'page' : undefined}
              data-tab={item.tab}
              onClick={() => onTab(item.tab)}
            >
              <Icon name={item.icon} size={16} /> {t(item.key)}
            </button>
          ))}
        </nav>
        <ConnectionStatus status={status} />
      </div>
      <div class="right">
        <VersionBadge />
        <FlagButtons />
        <ProfileChip token={token} user={user} />
        <button type="button" class="ghost" key={lang} onClick={onSignOut}>
          {t('nav.logout')}
        </button>
      </div>
    </header>
  );
}
