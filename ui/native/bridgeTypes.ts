// The object the shell installs in every page before the page's scripts run.
export interface LowBridge {
  /** Resolves with a JSON value, or a Uint8Array for byte answers; rejects with the message string. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a callback; its id goes into an argument record as {"__channel": id}. */
  callback(fn: (payload: unknown) => void): number;
  uncallback(id: number): void;
}
