import { FlagButtons } from '../i18n';
import { UpdateBanner } from '../updates/UpdateBanner';
import { VersionBadge } from './VersionBadge';

export function RootView() {
  return (
    <>
      <UpdateBanner />
      <div class="screen center">
        <div class="auth-lang">
          <VersionBadge />
          <FlagButtons />
        </div>
      </div>
    </>
  );
}
