import { useI18n } from '../i18n';
import { trustColour, trustScore } from './trust';

/** The trust score as a coloured bar and figure, read out as a meter with its value. */
export function TrustBar({ value }: { value: unknown }) {
  const { t } = useI18n();
  const score = trustScore(value);
  const colour = trustColour(score);
  return (
    <div
      class="trust"
      role="meter"
      aria-label={t('swap.trust')}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={score}
    >
      <div class="trust-bar">
        <div style={{ width: `${score}%`, background: colour }} />
      </div>
      <div class="trust-val" style={{ color: colour }}>
        {score}
      </div>
    </div>
  );
}
