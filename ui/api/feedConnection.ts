import { createEventStreamParser } from './eventStream';

// One server-sent event stream, read through fetch so that the page sees every byte the server
// sends (its keep-alive comments included) and bounds what it buffers. It reconnects for as long
// as it is open: after a drop, a refusal (any status but 200, or another content type) or a
// silence, at the stream's reconnection time, doubled for each reopen without a message between.
// The one exception is the club refusing the token itself (401, 403): asking again with the same
// token cannot help, so that feed stays down until the member signs in again.

/** Twice the club server's keep-alive period (a comment every 15 s): no byte for this long is a drop. */
export const FEED_SILENCE_MS = 30_000;
/** The reconnection time until the stream sets one, and the bounds a stream's own value is held to. */
export const FEED_RETRY_MS = 1_000;
export const FEED_RETRY_MAX_MS = 30_000;
/**
 * The most one event may hold. A Live feed message runs to some 0.3-0.8 kB a channel and a Swap
 * record to some 0.4 kB, so this holds well over the largest record the other bounds let through
 * (see feedRecords.ts), and bounds what a hostile stream makes the page buffer and parse.
 */
export const FEED_MAX_EVENT_CHARS = 2 * 1024 * 1024;

export interface FeedConnectionHandlers {
  /** A connection was answered with an event stream. */
  onOpen: () => void;
  /** The connection dropped, was refused, could not be made or fell silent; a reopen is due. */
  onDown: () => void;
  /** One default-type event's data. */
  onEvent: (data: string) => void;
}

/** Answers that refuse the token: the feed is not reopened. */
const TOKEN_REFUSED = new Set([401, 403]);

const isEventStream = (contentType: string | null) =>
  (contentType ?? '').split(';')[0].trim().toLowerCase() === 'text/event-stream';

const clampRetry = (ms: number) => Math.min(FEED_RETRY_MAX_MS, Math.max(FEED_RETRY_MS, ms));

/** Opens the stream at once; the function it answers closes it for good. */
export function connectFeed(url: string, handlers: FeedConnectionHandlers): () => void {
  let closed = false;
  let current: AbortController | null = null;
  let silence: ReturnType<typeof setTimeout> | undefined;
  let reopen: ReturnType<typeof setTimeout> | undefined;
  let retryMs = FEED_RETRY_MS;
  let reopensSinceMessage = 0;

  const heard = (attempt: AbortController) => {
    clearTimeout(silence);
    silence = setTimeout(() => down(attempt), FEED_SILENCE_MS);
  };

  // Ends `attempt` if it is still the current one, and schedules the next.
  const down = (attempt: AbortController) => {
    if (closed || current !== attempt) return;
    current = null;
    clearTimeout(silence);
    attempt.abort();
    handlers.onDown();
    const delay = Math.min(Math.max(FEED_RETRY_MAX_MS, retryMs), retryMs * 2 ** reopensSinceMessage);
    reopensSinceMessage += 1;
    reopen = setTimeout(open, delay);
  };

  // The token was refused: down for good, no reopen.
  const refused = (attempt: AbortController) => {
    if (closed || current !== attempt) return;
    current = null;
    clearTimeout(silence);
    handlers.onDown();
  };

  const read = async (attempt: AbortController) => {
    const res = await fetch(url, {
      headers: { Accept: 'text/event-stream' },
      cache: 'no-store',
      credentials: 'omit',
      signal: attempt.signal,
    });
    if (current !== attempt) return;
    if (res.status !== 200 || !isEventStream(res.headers.get('Content-Type')) || !res.body) {
      res.body?.cancel().catch(() => {});
      if (TOKEN_REFUSED.has(res.status)) refused(attempt);
      return;
    }
    handlers.onOpen();
    heard(attempt);
    const parser = createEventStreamParser(
      {
        onEvent: (data) => {
          reopensSinceMessage = 0;
          handlers.onEvent(data);
        },
        onRetry: (ms) => {
          retryMs = clampRetry(ms);
        },
      },
      FEED_MAX_EVENT_CHARS,
    );
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    for (;;) {
      const { value, done } = await reader.read();
      if (done || current !== attempt) return;
      heard(attempt);
      parser.push(decoder.decode(value, { stream: true }));
      if (current !== attempt) return;
    }
  };

  const open = () => {
    const attempt = new AbortController();
    current = attempt;
    // The bound on silence covers making the connection too: a lost network answers nothing.
    heard(attempt);
    read(attempt).then(
      () => down(attempt),
      () => down(attempt),
    );
  };

  open();
  return () => {
    closed = true;
    clearTimeout(silence);
    clearTimeout(reopen);
    current?.abort();
    current = null;
  };
}
