// A window activated again (Alt-Tab, the Kick window closing) gives the page its focus back; the
// control the member left then takes it again, so keys and the screen reader land where they
// were and not on the bare document. Only when nothing else took the focus meanwhile: a Tab
// into the page or a click decides for itself.
export function keepFocusAcrossActivation(win: Window = window): () => void {
  const doc = win.document;
  let last: HTMLElement | null = null;
  const nothingFocused = () => !doc.activeElement || doc.activeElement === doc.body;
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target as HTMLElement | null;
    if (target && target !== doc.body && typeof target.focus === 'function') last = target;
  };
  const onFocus = (event: FocusEvent) => {
    // The window's own focus, not a control's.
    if (event.target instanceof Node) return;
    setTimeout(() => {
      if (nothingFocused() && last?.isConnected) last.focus({ preventScroll: true });
    }, 0);
  };
  doc.addEventListener('focus', onFocusIn, true);
  win.addEventListener('focus', onFocus);
  return () => {
    doc.removeEventListener('focus', onFocusIn, true);
    win.removeEventListener('focus', onFocus);
  };
}
