import { useRef } from 'preact/hooks';
import { stableOrder } from './stableOrder';

export function useStableOrder(slugs: readonly string[]): string[] {
  const order = useRef<string[]>([]);
  order.current = stableOrder(order.current, slugs);
  return order.current;
}
