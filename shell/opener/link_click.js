// Hands links meant for a new window (target "_blank", or Ctrl/Shift-clicked) to the system's
// default handler instead of the web view. Runs in every page before the page's own scripts.
(() => {
  const HANDED_ON = ['http:', 'https:', 'mailto:', 'tel:'];

  const anchorOf = (event) =>
    event.composedPath().find((node) => typeof node.tagName === 'string' && node.tagName.toUpperCase() === 'A');

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = anchorOf(event);
    const href = anchor && (anchor.getAttribute('href') ?? anchor.getAttribute('xlink:href'));
    if (!href) return;
    const target = anchor.getAttribute('target') ?? (anchor.target && anchor.target.baseVal) ?? anchor.target;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!HANDED_ON.includes(url.protocol)) return;
    event.preventDefault();
    // Outside the main window the bridge refuses the call; the click stays cancelled.
    const bridge = window.__LUMORA__;
    if (bridge) bridge.invoke('openExternal', { url: url.href }).catch(() => {});
  });
})();
