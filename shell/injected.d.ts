// What the injected scripts find in the page besides the DOM.
import type { LowBridge } from '../ui/native/bridgeTypes';

declare global {
  interface Window {
    /** The bridge; shim.js defines it once, frozen. */
    __LUMORA__?: LowBridge;
    /** WebKitGTK's message handler, seen only in the isolated world. */
    webkit: { messageHandlers: { lumora: { postMessage(body: string): Promise<string> } } };
    /** WebView2's host object. */
    chrome?: {
      webview?: {
        postMessage(message: string): void;
        addEventListener(type: 'message', listener: (event: { data: unknown }) => void): void;
      };
    };
  }
  /** The bridge's two events: shim.js and a backend's world script talk only through them. */
  interface DocumentEventMap {
    'lumora-bridge-call': CustomEvent<string>;
    'lumora-bridge-answer': CustomEvent<string>;
  }
  interface Uint8ArrayConstructor {
    /** Newer engines only; shim.js falls back to atob. */
    fromBase64?: (text: string) => Uint8Array;
  }
}
