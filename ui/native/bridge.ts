// Page side of the bridge: typed calls and ordered callback channels. Loaded on demand.
import type { BridgeOperation, BridgeOperations } from './bridgeOperations';
import { lowBridge } from './inShell';

type Args<K extends BridgeOperation> = BridgeOperations[K]['args'];

/** Calls one of the shell's operations; names, arguments and answers come from its one list. */
export async function invoke<K extends BridgeOperation>(
  cmd: K,
  ...args: Record<string, never> extends Args<K> ? [args?: Args<K>] : [args: Args<K>]
): Promise<BridgeOperations[K]['answer']> {
  const bridge = lowBridge();
  if (!bridge) throw 'not running inside the desktop shell';
  return (await bridge.invoke(cmd, (args[0] ?? {}) as Record<string, unknown>)) as BridgeOperations[K]['answer'];
}

type ChannelPayload<T> = { index: number; message: T } | { index: number; end: true };

/** A callback channel: messages are delivered in index order, early ones held back. */
export class Channel<T> {
  readonly id: number;
  onmessage: (message: T) => void;
  private next = 0;
  private pending = new Map<number, ChannelPayload<T>>();

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    const bridge = lowBridge();
    if (!bridge) throw 'not running inside the desktop shell';
    this.id = bridge.callback((payload) => this.receive(payload as ChannelPayload<T>));
  }

  private receive(payload: ChannelPayload<T>): void {
    this.pending.set(payload.index, payload);
    for (let p = this.pending.get(this.next); p; p = this.pending.get(this.next)) {
      this.pending.delete(this.next);
      this.next += 1;
      if ('end' in p) {
        lowBridge()?.uncallback(this.id);
        return;
      }
      this.onmessage(p.message);
    }
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}
