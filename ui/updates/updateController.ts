// The update controller: asks the shell for a newer release at start and every 15 minutes,
// installs one at once when found, and says what it is doing. Pure: the shell's operations,
// the console and the state's receiver are given.
import type { AvailableUpdate, DownloadEvent } from '../native/updater';

export const UPDATE_CHECK_MS = 900_000;

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'uptodate' }
  | { status: 'available'; version: string }
  | { status: 'downloading'; version: string; pct: number }
  | { status: 'ready'; version: string }
  | { status: 'error'; message: string };

export interface UpdaterDeps {
  inShell: () => boolean;
  check: () => Promise<AvailableUpdate | null>;
  downloadAndInstall: (update: AvailableUpdate, onEvent: (event: DownloadEvent) => void) => Promise<void>;
  relaunch: () => void;
  warn: (...data: unknown[]) => void;
}

export interface UpdateController {
  /** The timer's firing (and the first check): checks only from "idle", "uptodate" or "error". */
  tick: () => void;
  check: () => Promise<void>;
  install: () => Promise<void>;
  restart: () => void;
}

/** Received of total as a whole percentage, halves up, not capped; 0 while the total is unknown. */
export function progressPct(received: number, total: number): number {
  return total ? Math.round((received / total) * 100) : 0;
}

/** Failures arrive as one message string; anything else is shown as text. */
function messageOf(failure: unknown): string {
  return typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure);
}

export function createUpdateController(deps: UpdaterDeps, onState: (state: UpdateState) => void): UpdateController {
  let state: UpdateState = { status: 'idle' };
  let pending: AvailableUpdate | null = null;
  const set = (next: UpdateState) => {
    state = next;
    onState(next);
  };

  const install = async () => {
    const update = pending;
    if (!update) return;
    const { version } = update;
    let total = 0;
    let received = 0;
    set({ status: 'downloading', version, pct: 0 });
    try {
      await deps.downloadAndInstall(update, (e) => {
        if (e.event === 'Started') {
          total = e.data.contentLength || 0;
        } else if (e.event === 'Progress') {
          received += e.data.chunkLength || 0;
          set({ status: 'downloading', version, pct: progressPct(received, total) });
        } else if (e.event === 'Finished') {
          set({ status: 'ready', version });
        }
      });
      set({ status: 'ready', version });
    } catch (failure) {
      set({ status: 'error', message: messageOf(failure) });
    }
  };

  const check = async () => {
    if (!deps.inShell()) {
      set({ status: 'uptodate' });
      return;
    }
    set({ status: 'checking' });
    try {
      const found = await deps.check();
      if (found) {
        pending = found;
        set({ status: 'available', version: found.version });
        void install();
      } else {
        set({ status: 'uptodate' });
      }
    } catch (failure) {
      deps.warn('[updater] check falhou (silenciado):', messageOf(failure));
      set({ status: 'uptodate' });
    }
  };

  return {
    tick: () => {
      if (state.status === 'idle' || state.status === 'uptodate' || state.status === 'error') void check();
    },
    check,
    install,
    restart: () => {
      if (deps.inShell()) deps.relaunch();
    },
  };
}
