// The update client's operations over the bridge. Loaded on demand; only usable inside the
// desktop shell.
import { Channel, invoke } from './bridge';

/** What a check finds; `rid` names it in the download and install calls. */
export interface AvailableUpdate {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export function checkForUpdate(): Promise<AvailableUpdate | null> {
  return invoke('checkForUpdate');
}

/** Downloads, verifies and starts the installer; inside the shell the program then ends. */
export function downloadAndInstallUpdate(
  update: AvailableUpdate,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent);
  return invoke('downloadAndInstallUpdate', { rid: update.rid, onEvent: channel });
}
