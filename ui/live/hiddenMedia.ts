// Background mode: the picture is drawn 1×1 px and fully transparent, and never takes clicks.
import type { JSX } from 'preact';

export const HIDDEN_MEDIA_STYLE: JSX.CSSProperties = {
  position: 'absolute',
  top: 0,
  left: 0,
  width: '1px',
  height: '1px',
  opacity: 0,
  pointerEvents: 'none',
};
