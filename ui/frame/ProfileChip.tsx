import { useState } from 'preact/hooks';
import { getKickStatus } from '../api/kick';
import type { UserRecord } from '../api/types';
import { usePolledResource } from '../common/hooks/usePolledResource';
import { readKickStatus, type KickStatusView } from '../common/kickStatus';
import { MemberAvatar } from '../common/MemberAvatar';

export const PROFILE_CHIP_POLL_MS = 10000;

/** The member's picture and name; polls the Kick status, keeping the last one on failure. Only
 * https pictures are shown, and a malformed status reads as no account. */
export function ProfileChip({ token, user }: { token: string; user: UserRecord }) {
  const [kick, setKick] = useState<KickStatusView | null>(null);
  usePolledResource(
    () => getKickStatus(token),
    PROFILE_CHIP_POLL_MS,
    (status) => setKick(readKickStatus(status)),
  );

  const slug = kick?.account?.slug;
  return (
    <div class="profile" title={user.name}>
      <MemberAvatar name={user.name} avatar={kick?.account?.avatar} />
      <div class="profile-meta">
        <div class="profile-name">{user.name}</div>
        <div class="muted small">{slug ? `@${slug}` : user.plan}</div>
      </div>
    </div>
  );
}
