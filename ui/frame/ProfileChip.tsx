import { useState } from 'preact/hooks';
import { getKickStatus } from '../api/kick';
import type { UserRecord } from '../api/types';
import { useInterval } from '../common/hooks/useInterval';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { initials } from '../common/initials';
import { readKickStatus, type KickStatusView } from '../common/kickStatus';

export const PROFILE_CHIP_POLL_MS = 10000;

/** The member's picture and name; polls the Kick status, keeping the last one on failure. Only
 * https pictures are shown, and a malformed status reads as no account. */
export function ProfileChip({ token, user }: { token: string; user: UserRecord }) {
  const [kick, setKick] = useState<KickStatusView | null>(null);
  const { isMounted } = useLatestGuard();

  useInterval(
    () => {
      getKickStatus(token).then(
        (status) => isMounted() && setKick(readKickStatus(status)),
        () => {},
      );
    },
    PROFILE_CHIP_POLL_MS,
    true,
  );

  const avatar = kick?.account?.avatar;
  const slug = kick?.account?.slug;
  return (
    <div class="profile">
      {avatar ? (
        <img class="avatar-img" src={avatar} alt={user.name} referrerpolicy="no-referrer" />
      ) : (
        <span class="avatar-fallback">{initials(user.name)}</span>
      )}
      <div class="profile-meta">
        <span class="profile-name">{user.name}</span>
        <span class="muted small">{slug ? `@${slug}` : user.plan}</span>
      </div>
    </div>
  );
}
