import { useI18n, type TranslationKey } from '../i18n';
import type { HeartbeatStatus } from '../api/presence';

const LOOK: Record<HeartbeatStatus, { colour: string; key: TranslationKey }> = {
  ok: { colour: '#6ee7b7', key: 'status.online' },
  error: { colour: '#f87171', key: 'status.offline' },
  idle: { colour: '#8b90a3', key: 'status.connecting' },
};

export function ConnectionStatus({ status }: { status: HeartbeatStatus }) {
  const { t } = useI18n();
  const { colour, key } = LOOK[status];
  return (
    <span class="hdr-status" data-status={status}>
      <span class="status-dot" style={{ background: colour }} /> {t(key)}
    </span>
  );
}
