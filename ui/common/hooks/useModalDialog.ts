// A modal <dialog> that lives exactly as long as its component: shown as modal when it mounts
// (the rest of the page becomes inert), with focus taken in, kept in, and given back to the
// element that had it when the dialog closes.
import type { JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements Tab stops at inside `root`, in document order. */
export function tabStops(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[hidden]'));
}

export interface ModalDialogProps {
  ref: { current: HTMLDialogElement | null };
  onCancel: (event: Event) => void;
  onKeyDown: (event: JSX.TargetedKeyboardEvent<HTMLDialogElement>) => void;
  onClick: (event: JSX.TargetedMouseEvent<HTMLDialogElement>) => void;
  onFocusIn: (event: JSX.TargetedFocusEvent<HTMLDialogElement>) => void;
}

/**
 * The props for a <dialog> whose box fills the window around an inner box: Escape, the
 * engine's own close request and a click outside the inner box all call `onClose`; the owner
 * then unmounts the dialog.
 */
export function useModalDialog(onClose: () => void): ModalDialogProps {
  const ref = useRef<HTMLDialogElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  // The stop inside that had focus last, to tell which end the engine's own Tab went past.
  const previous = useRef<EventTarget | null>(null);

  useEffect(() => {
    const dialog = ref.current!;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    // The first field, whatever the engine chose to focus.
    tabStops(dialog)[0]?.focus();
    return () => {
      // Closed before the opener is focused: while the dialog is modal, the opener is inert.
      if (dialog.open) dialog.close();
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  return {
    ref,
    onCancel: (event) => {
      event.preventDefault();
      close.current();
    },
    onKeyDown: (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        close.current();
        return;
      }
      if (event.key !== 'Tab') return;
      // Tab and Shift+Tab go round inside the dialog; nothing behind it is reachable.
      const stops = tabStops(event.currentTarget);
      if (stops.length === 0) return;
      const first = stops[0];
      const last = stops[stops.length - 1];
      const at = document.activeElement;
      const inside = at instanceof HTMLElement && stops.includes(at);
      if (event.shiftKey ? !inside || at === first : !inside || at === last) {
        event.preventDefault();
        (event.shiftKey ? last : first).focus();
      }
    },
    onClick: (event) => {
      if (event.target === event.currentTarget) close.current();
    },
    // Where a key press was not seen as Tab with Shift (WebKitGTK's synthesized ones), the
    // engine moves past an end onto the dialog itself: focus goes round from there.
    onFocusIn: (event) => {
      const dialog = event.currentTarget;
      if (event.target !== dialog) {
        previous.current = event.target;
        return;
      }
      const stops = tabStops(dialog);
      if (stops.length === 0) return;
      (previous.current === stops[0] ? stops[stops.length - 1] : stops[0]).focus();
    },
  };
}
