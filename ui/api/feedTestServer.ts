// For page tests: plays the club server's part for the event feeds. Feed requests (".../stream?")
// reach it through a stand-in fetch; each waits until the test answers it. Other requests go to
// the fetch that was in place before.
import { act } from '@testing-library/preact';
import { vi } from 'vitest';
import { setFeedPaceForTests } from './useEventFeed';

export interface FeedRequest {
  url: string;
  /** Aborted by the page: the feed was closed or given up. */
  readonly closed: boolean;
  /** Answers 200 with an event stream. */
  open: () => Promise<void>;
  /** Answers with another status (and no stream). */
  refuse: (status: number) => Promise<void>;
  /** Sends raw stream text. */
  write: (text: string) => Promise<void>;
  /** Sends one default-type event with `data` on one line. */
  send: (data: string) => Promise<void>;
  /** Ends the stream, as a server that goes away does. */
  end: () => Promise<void>;
}

export interface FeedTestServer {
  requests: FeedRequest[];
  /** The feed requests to a path, oldest first. */
  to: (path: string) => FeedRequest[];
}

/** Lets the page's promise chains run (the read loop takes a few turns per piece). */
export async function turns(n = 20): Promise<void> {
  for (let i = 0; i < n; i += 1) await Promise.resolve();
}

const inAct = (f: () => void) =>
  act(async () => {
    f();
    await turns();
  });

/**
 * Installs the stand-in for the current test (undone by vi.unstubAllGlobals). `pace` is the
 * feeds' delivery pace; tests of views take every message at once. With `answer`, every feed
 * request is answered with an open stream at once.
 */
export function installFeedTestServer({
  pace = 0,
  answer = false,
}: { pace?: number; answer?: boolean } = {}): FeedTestServer {
  setFeedPaceForTests(pace);
  const previous = globalThis.fetch;
  const requests: FeedRequest[] = [];
  const encoder = new TextEncoder();

  const fake = (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = String(input);
    if (!url.includes('/stream?')) return previous(input, init);
    return new Promise<Response>((resolve, reject) => {
      let stream: ReadableStreamDefaultController<Uint8Array> | null = null;
      let closed = false;
      let ended = false;
      const signal = init?.signal;
      signal?.addEventListener('abort', () => {
        closed = true;
        const reason = new DOMException('The operation was aborted.', 'AbortError');
        if (stream) stream.error(reason);
        else reject(reason);
      });
      const reply = (status: number, contentType: string, body: ReadableStream<Uint8Array> | null) =>
        resolve({
          status,
          headers: new Headers({ 'Content-Type': contentType }),
          body,
        } as unknown as Response);
      const openNow = () => {
        const body = new ReadableStream<Uint8Array>({
          start: (c) => {
            stream = c;
          },
          cancel: () => {
            closed = true;
          },
        });
        reply(200, 'text/event-stream', body);
      };
      const request: FeedRequest = {
        url,
        get closed() {
          return closed;
        },
        open: () => inAct(openNow),
        refuse: (status) => inAct(() => reply(status, 'application/json', null)),
        write: (text) => inAct(() => !closed && !ended && stream?.enqueue(encoder.encode(text))),
        send: (data) => request.write(`data: ${data}\n\n`),
        end: () =>
          inAct(() => {
            if (closed || ended) return;
            ended = true;
            stream?.close();
          }),
      };
      requests.push(request);
      if (answer) openNow();
    });
  };
  vi.stubGlobal('fetch', vi.fn(fake));
  return { requests, to: (path) => requests.filter((r) => new URL(r.url).pathname === path) };
}
