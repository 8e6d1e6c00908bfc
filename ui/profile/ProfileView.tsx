import { useState } from 'preact/hooks';
import { getKickStatus } from '../api/kick';
import { getStats } from '../api/me';
import type { UserRecord } from '../api/types';
import { usePolledResource } from '../common/hooks/usePolledResource';
import { Icon, type IconName } from '../common/icons';
import { MemberAvatar } from '../common/MemberAvatar';
import { LoadingLine } from '../common/LoadingLine';
import { useI18n, type TranslationKey } from '../i18n';
import { readKickStatus, type KickStatusView } from '../common/kickStatus';
import { PasswordForm } from './PasswordForm';
import { readStats, type StatFigures } from './statFigures';

export const PROFILE_POLL_MS = 15000;

const STAT_CARDS: { icon: IconName; box: string; figure: keyof StatFigures; unit: string; label: TranslationKey }[] = [
  { icon: 'clock', box: 'on', figure: 'onlineHours', unit: 'h', label: 'stats.appHours' },
  { icon: 'broadcast', box: 'live', figure: 'streamedHours', unit: 'h', label: 'stats.liveHours' },
  { icon: 'eye', box: 'indigo', figure: 'livesWatched', unit: '', label: 'stats.livesWatched' },
  { icon: 'swap', box: 'on', figure: 'swapsCompleted', unit: '', label: 'stats.swapsDone' },
];

/** The profile tab: who the member is, the usage figures and the password form. */
export function ProfileView({ token, user }: { token: string; user: UserRecord }) {
  const { t } = useI18n();
  const [stats, setStats] = useState<StatFigures | null>(null);
  const [kick, setKick] = useState<KickStatusView | null>(null);

  // Both reads side by side; failures keep what is shown.
  usePolledResource(
    () => getStats(token),
    PROFILE_POLL_MS,
    (record) => setStats(readStats(record)),
  );
  usePolledResource(
    () => getKickStatus(token),
    PROFILE_POLL_MS,
    (status) => setKick(readKickStatus(status)),
  );

  const slug = kick?.account?.slug;
  return (
    <div class="profile-view">
      <section class="card feature-card profile-hero">
        <div class="card-head">
          <MemberAvatar name={user.name} avatar={kick?.account?.avatar} big decorative />
          <div class="title">
            <h2 class="hero-name">{user.name}</h2>
            <div class="muted small">
              {slug ? `@${slug}` : user.email}
              {' · '}
              {user.plan}
            </div>
          </div>
        </div>
      </section>
      {stats ? (
        <div class="stat-cards">
          {STAT_CARDS.map((card) => (
            <div class="card feature-card stat-big" key={card.figure} data-figure={card.figure}>
              <span class={`stat-ico ${card.box}`}>
                <Icon name={card.icon} />
              </span>
              <div class="stat-num">{stats[card.figure] + card.unit}</div>
              <div class="stat-lbl">{t(card.label)}</div>
            </div>
          ))}
        </div>
      ) : (
        <div class="card feature-card">
          <LoadingLine text={t('common.loading')} />
        </div>
      )}
      <PasswordForm token={token} />
    </div>
  );
}
