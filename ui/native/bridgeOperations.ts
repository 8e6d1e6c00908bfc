// Generated from shell/bridge/operations.json by scripts/bridge-operations.mjs: edit the list,
// not this file.
import type { Channel } from './bridge';
import type { NativeRequest, ResponseHead } from './nativeFetch';
import type { AvailableUpdate, DownloadEvent } from './updater';
import type { WindowOptions } from './windows';

/** Every operation of the shell: its argument record and its answer. */
export interface BridgeOperations {
  startRequest: { args: NativeRequest; answer: number };
  sendRequest: { args: { rid: number }; answer: ResponseHead };
  readBodyChunk: { args: { rid: number }; answer: Uint8Array };
  cancelRequest: { args: { rid: number }; answer: void };
  cancelBody: { args: { rid: number }; answer: void };
  closeHandle: { args: { rid: number }; answer: void };
  checkForUpdate: { args: Record<string, never>; answer: AvailableUpdate | null };
  downloadUpdate: { args: { rid: number; onEvent: Channel<DownloadEvent> }; answer: void };
  installUpdate: { args: { rid: number }; answer: never };
  downloadAndInstallUpdate: { args: { rid: number; onEvent: Channel<DownloadEvent> }; answer: void };
  openWebviewWindow: { args: { options: WindowOptions & { label: string } }; answer: void };
  closeWindow: { args: { label: string }; answer: void };
  listWindows: { args: Record<string, never>; answer: string[] };
  openExternal: { args: { url: string }; answer: void };
  exitApp: { args: { code: number }; answer: never };
  restartApp: { args: Record<string, never>; answer: never };
}

export type BridgeOperation = keyof BridgeOperations;
