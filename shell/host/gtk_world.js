// The shell's side of the bridge inside the page: runs in an isolated world of the top frame
// only, the one place that can see the native message handler. Relays calls from shim.js to
// the shell and the answers back.
(() => {
  const handler = window.webkit.messageHandlers.lumora;
  const answer = (id, text) =>
    document.dispatchEvent(new CustomEvent('lumora-bridge-answer', { detail: `${id} ${text}` }));

  document.addEventListener('lumora-bridge-call', (event) => {
    const detail = String(event.detail);
    const space = detail.indexOf(' ');
    const id = detail.slice(0, space);
    handler.postMessage(detail.slice(space + 1)).then(
      (json) => answer(id, `v${json}`),
      (error) => answer(id, `e${error && error.message !== undefined ? error.message : error}`),
    );
  });
})();
