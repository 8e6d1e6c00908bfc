// Auxiliary windows: find one by label, close it, open a new one. Loaded on demand.
import { invoke } from './bridge';

/** Window properties the page sends to `openWebviewWindow`, beside the label. */
export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
  focus?: boolean;
}

export interface NativeWindow {
  readonly label: string;
  close(): Promise<void>;
  /** Whether the creation call succeeded; undefined until it has answered. Only noted. */
  created?: boolean;
}

function windowHandle(label: string): NativeWindow {
  return {
    label,
    close: () => invoke('closeWindow', { label }),
  };
}

/** The open window with that label, or null. */
export async function getWindow(label: string): Promise<NativeWindow | null> {
  const labels = await invoke('listWindows');
  return labels.includes(label) ? windowHandle(label) : null;
}

/** Opens a new top-level window; the page does not wait for the creation to be done. */
export function openWindow(label: string, options: WindowOptions): NativeWindow {
  const handle = windowHandle(label);
  invoke('openWebviewWindow', { options: { ...options, label } }).then(
    () => {
      handle.created = true;
    },
    () => {
      handle.created = false;
    },
  );
  return handle;
}
