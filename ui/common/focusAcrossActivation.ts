// A window activated again (Alt-Tab, the Kick window closing) gives the page its focus back; the
// control the member left then takes it again, so keys and the screen reader land where they
// were and not on the bare document. Only when nothing else took the focus meanwhile: a Tab
// into the page or a click decides for itself.
//
// A control that kept its focus is focused once more as well: WebKitGTK raises no accessible
// focus event for it when its window comes back, so a screen reader would stay on the window.
export function keepFocusAcrossActivation(win: Window = window): () => void {
  const doc = win.document;
  let last: HTMLElement | null = null;
  // WebKitGTK tells the page of one activation twice: focused once more, not twice.
  let pending: ReturnType<typeof setTimeout> | undefined;
  const focusedControl = (): HTMLElement | null => {
    const at = doc.activeElement as HTMLElement | null;
    return at && at !== doc.body && typeof at.focus === 'function' ? at : null;
  };
  const onFocusIn = (event: FocusEvent) => {
    const target = event.target as HTMLElement | null;
    if (target && target !== doc.body && typeof target.focus === 'function') last = target;
  };
  const onFocus = (event: FocusEvent) => {
    // The window's own focus, not a control's.
    if (event.target instanceof Node || pending !== undefined) return;
    pending = setTimeout(() => {
      pending = undefined;
      const kept = focusedControl();
      if (kept) {
        kept.blur();
        kept.focus({ preventScroll: true });
      } else if (last?.isConnected) {
        last.focus({ preventScroll: true });
      }
    }, 0);
  };
  doc.addEventListener('focus', onFocusIn, true);
  win.addEventListener('focus', onFocus);
  return () => {
    clearTimeout(pending);
    doc.removeEventListener('focus', onFocusIn, true);
    win.removeEventListener('focus', onFocus);
  };
}
