// The bridge as the page sees it: window.__LUMORA__ (ui/native/bridgeTypes.ts). It runs in the
// page's own world and talks to the backend's script through DOM events on the document:
// host/gtk_world.js on WebKitGTK, in an isolated world that shares only the document with the
// page, and host/webview2_world.js on WebView2, which relays the events as web messages.
// Frames get neither script.
(() => {
  if (window.__LUMORA__) return;
  const CALL = 'lumora-bridge-call';
  const ANSWER = 'lumora-bridge-answer';
  const BYTES_HEAD = '{"__bytes":"';
  const pending = new Map();
  const callbacks = new Map();
  let nextCall = 1;
  let nextCallback = 1;

  const fromBase64 = (text) => {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  // The shell writes byte answers as exactly {"__bytes":"<base64>"}. Base64 needs no
  // unescaping, so bodies of megabytes skip the JSON parser.
  const parseAnswer = (text) => {
    if (text.startsWith(BYTES_HEAD) && text.endsWith('"}')) {
      const inner = text.slice(BYTES_HEAD.length, -2);
      if (!inner.includes('"')) return fromBase64(inner);
    }
    const value = JSON.parse(text);
    return value && typeof value === 'object' && typeof value.__bytes === 'string' ? fromBase64(value.__bytes) : value;
  };

  // Answer detail: "<id> v<json>" for a value, "<id> e<message>" for a failure.
  document.addEventListener(ANSWER, (event) => {
    const detail = String(event.detail);
    const space = detail.indexOf(' ');
    const id = Number(detail.slice(0, space));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const kind = detail.charAt(space + 1);
    const rest = detail.slice(space + 2);
    if (kind !== 'v') {
      call.reject(rest);
      return;
    }
    let value;
    try {
      value = parseAnswer(rest);
    } catch {
      call.reject('malformed answer from the shell');
      return;
    }
    call.resolve(value);
  });

  const bridge = {
    invoke(cmd, args = {}) {
      return new Promise((resolve, reject) => {
        let body;
        try {
          body = JSON.stringify({ cmd, args });
        } catch (error) {
          reject(String(error && error.message ? error.message : error));
          return;
        }
        const id = nextCall;
        nextCall += 1;
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent(CALL, { detail: `${id} ${body}` }));
      });
    },
    callback(fn) {
      const id = nextCallback;
      nextCallback += 1;
      callbacks.set(id, fn);
      return id;
    },
    uncallback(id) {
      callbacks.delete(id);
    },
    __deliver(id, payload) {
      const fn = callbacks.get(id);
      if (fn) fn(payload);
    },
  };
  Object.defineProperty(window, '__LUMORA__', {
    value: Object.freeze(bridge),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
