import { useMemo } from 'preact/hooks';
import type { SwapRecord } from '../api/types';
import { EmptyBox } from '../common/EmptyBox';
import { cardKeys, swapView } from './records';
import { SwapCard } from './SwapCard';

/** One of the member's swap lists as the Swap feed delivered it, in its order. */
export function SwapList({ token, records, emptyText }: { token: string; records: SwapRecord[]; emptyText: string }) {
  const swaps = useMemo(() => records.map((r) => swapView(r as unknown as Record<string, unknown>)), [records]);
  const keys = useMemo(() => cardKeys(swaps.map((s) => s.id)), [swaps]);
  if (swaps.length === 0) return <EmptyBox text={emptyText} />;
  return (
    <div class="swap-grid">
      {swaps.map((swap, i) => (
        <SwapCard key={keys[i]} token={token} swap={swap} />
      ))}
    </div>
  );
}
