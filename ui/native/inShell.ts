// The bridge's presence is the page's one test for running inside the desktop shell.
import type { LowBridge } from './bridgeTypes';

export function lowBridge(): LowBridge | undefined {
  return (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__;
}

export function inShell(): boolean {
  return typeof lowBridge() === 'object';
}
