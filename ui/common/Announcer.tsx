import type { ComponentChildren, JSX } from 'preact';
import { useRef } from 'preact/hooks';

/** The club server's texts, its fixed failure messages and the update banner are Portuguese. */
export const SERVER_LANG = 'pt';

export interface AnnouncerProps {
  /** "alert" is read at once; "status" and "polite" wait for the reader to pause. */
  kind: 'alert' | 'status' | 'polite';
  /** The current message, or '' for none. Each new message is a new node of the region. */
  message: string;
  /** What is shown for the message; the message itself when absent. */
  children?: ComponentChildren;
  /** The region's own classes; the region is always there, empty without a message. */
  class?: string;
  messageClass?: string;
  /** The message's element: a paragraph where the message stands as one. */
  as?: 'div' | 'p';
  messageStyle?: JSX.CSSProperties;
  /** The message's language where it differs from the page's (server texts are Portuguese). */
  lang?: string;
}

/**
 * A live region whose every message is inserted as a new element: WebKitGTK tells assistive
 * technology about nodes added to a region, never about text changed inside one.
 */
export function Announcer({
  kind,
  message,
  children,
  messageStyle,
  lang,
  as: Tag = 'div',
  ...classes
}: AnnouncerProps) {
  const shown = useRef({ message: '', count: 0 });
  if (message !== shown.current.message) shown.current = { message, count: shown.current.count + 1 };
  const region = kind === 'polite' ? { 'aria-live': 'polite' as const } : { role: kind };
  return (
    <div class={classes.class} {...region}>
      {message !== '' && (
        <Tag key={shown.current.count} class={classes.messageClass} style={messageStyle} lang={lang}>
          {children ?? message}
        </Tag>
      )}
    </div>
  );
}
