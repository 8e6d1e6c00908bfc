import { trustColour, trustScore } from './trust';

/** The trust score as a coloured bar and figure. */
export function TrustBar({ value }: { value: unknown }) {
  const score = trustScore(value);
  const colour = trustColour(score);
  return (
    <div class="trust">
      <div class="trust-bar">
        <div style={{ width: `${score}%`, background: colour }} />
      </div>
      <span class="trust-val" style={{ color: colour }}>
        {score}
      </span>
    </div>
  );
}
