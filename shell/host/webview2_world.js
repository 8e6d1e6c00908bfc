// The shell's side of the bridge inside the page on WebView2: relays calls from shim.js to the
// shell as web messages and hands the shell's answers back. The shell checks the sending
// document of every message itself; this script only carries them.
(() => {
  const webview = window.chrome && window.chrome.webview;
  if (!webview || window !== window.top) return;

  // Call: "<id> <json>"; answer: "<id> v<json>" or "<id> e<message>" (see shim.js).
  document.addEventListener('lumora-bridge-call', (event) => {
    webview.postMessage(String(event.detail));
  });
  webview.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') return;
    document.dispatchEvent(new CustomEvent('lumora-bridge-answer', { detail: event.data }));
  });
})();
