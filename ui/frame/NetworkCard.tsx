import type { NetworkSnapshot } from '../api/types';
import { useI18n } from '../i18n';
import { CardHead } from '../common/CardHead';
import { Icon } from '../common/icons';

export function NetworkCard({ snapshot, connected }: { snapshot: NetworkSnapshot; connected: boolean }) {
  const { t } = useI18n();
  return (
    <section class="card feature-card net-card">
      <CardHead
        icon="broadcast"
        badge="net"
        title={t('net.title')}
        status={{ on: connected, text: t(connected ? 'net.connected' : 'net.connecting') }}
      />
      <div class="net-stats">
        <div class="stat">
          <span class="stat-ico on">
            <Icon name="members" size={20} />
          </span>
          <div>
            <div class="stat-num" data-figure="online">
              {String(snapshot.totalOnline)}
            </div>
            <div class="stat-lbl">{t('net.online')}</div>
          </div>
        </div>
        <div class="stat">
          <span class="stat-ico live">
            <Icon name="broadcast" size={20} />
          </span>
          <div>
            <div class="stat-num" data-figure="live">
              {String(snapshot.liveCount)}
            </div>
            <div class="stat-lbl">{t('net.live')}</div>
          </div>
        </div>
      </div>
      <div class="muted small">{t('net.autoHint')}</div>
    </section>
  );
}
