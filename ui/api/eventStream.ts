// The event-stream format of server-sent events, read incrementally from decoded text, with a
// bound on what one event may hold: a server that never ends an event, or sends one far larger
// than any record, costs a bounded buffer and the event is dropped whole.

export interface EventStreamSink {
  /** A complete event of the default type ("message"): its data, lines joined by "\n". */
  onEvent: (data: string) => void;
  /** The stream set its reconnection time, in milliseconds. */
  onRetry?: (ms: number) => void;
  /** An event was dropped for holding more than the bound. */
  onOversize?: () => void;
}

export interface EventStreamParser {
  /** Feeds the next piece of the stream's text, cut anywhere. */
  push: (text: string) => void;
}

/**
 * One parser per connection. `maxEventChars` bounds the buffered data of one event and the
 * length of one line, in UTF-16 code units.
 */
export function createEventStreamParser(sink: EventStreamSink, maxEventChars: number): EventStreamParser {
  let line = ''; // the unfinished line
  let lineOver = false; // the unfinished line passed the bound: skip to its end
  let afterCR = false; // the last piece ended in CR: a leading LF belongs to it
  let data = '';
  let hasData = false;
  let type = '';
  let eventOver = false; // the current event passed the bound: drop it at its blank line

  const voidEvent = () => {
    eventOver = true;
    data = '';
    hasData = false;
  };

  const dispatch = () => {
    if (eventOver) {
      eventOver = false;
      sink.onOversize?.();
    } else if (hasData && (type === '' || type === 'message')) {
      sink.onEvent(data);
    }
    data = '';
    hasData = false;
    type = '';
  };

  const field = (text: string) => {
    if (text === '') return dispatch();
    if (text.charCodeAt(0) === 0x3a /* ":" comment */) return;
    const colon = text.indexOf(':');
    const name = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? '' : text.slice(colon + 1);
    if (value.charCodeAt(0) === 0x20) value = value.slice(1);
    switch (name) {
      case 'data':
        // A dropped event takes no more data; its other fields still count.
        if (eventOver) return;
        if (data.length + value.length + 1 > maxEventChars) return voidEvent();
        data = hasData ? `${data}\n${value}` : value;
        hasData = true;
        return;
      case 'event':
        type = value;
        return;
      case 'retry':
        if (/^[0-9]+$/.test(value)) sink.onRetry?.(Number(value));
        return;
      default:
      // Other fields, "id" among them, are ignored: every message carries its feed's whole
      // record, so a reconnection has nothing to resume from.
    }
  };

  const push = (text: string) => {
    if (text === '') return;
    let at = 0;
    if (afterCR && text.charCodeAt(0) === 0x0a) at = 1;
    afterCR = false;
    // Both searches run once per occurrence, not once per line: a long piece of many short
    // lines stays linear.
    let lf = -2;
    let cr = -2;
    while (at < text.length) {
      if (lf !== -1 && lf < at) lf = text.indexOf('\n', at);
      if (cr !== -1 && cr < at) cr = text.indexOf('\r', at);
      const end = lf < 0 ? cr : cr < 0 ? lf : Math.min(lf, cr);
      if (end < 0) {
        if (!lineOver) {
          line += text.slice(at);
          // A line without end: drop it and the event it belongs to.
          if (line.length > maxEventChars) {
            line = '';
            lineOver = true;
            voidEvent();
          }
        }
        return;
      }
      if (!lineOver) {
        const whole = line + text.slice(at, end);
        if (whole.length > maxEventChars) voidEvent();
        else field(whole);
      }
      line = '';
      lineOver = false;
      at = end + 1;
      if (end === cr) {
        if (at === text.length) afterCR = true;
        else if (text.charCodeAt(at) === 0x0a) at += 1;
      }
    }
  };

  return { push };
}
