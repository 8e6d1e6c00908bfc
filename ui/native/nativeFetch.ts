// fetch() carried out by the shell: reaches the Kick site without cross-origin limits, with the
// shell's own cookie jar. Loaded on demand; only usable inside the desktop shell.
import { invoke } from './bridge';

export interface ProxyConfig {
  url: string;
  basicAuth?: { username: string; password: string };
  noProxy?: string;
}

export interface ProxySettings {
  all?: string | ProxyConfig;
  http?: string | ProxyConfig;
  https?: string | ProxyConfig;
}

export interface DangerousSettings {
  acceptInvalidCerts?: boolean;
  acceptInvalidHostnames?: boolean;
}

export interface NativeFetchInit extends RequestInit {
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: ProxySettings;
  danger?: DangerousSettings;
}

/** The argument of `startRequest`. */
export interface NativeRequest {
  method: string;
  url: string;
  headers: [string, string][];
  data: number[] | null;
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: ProxySettings;
  danger?: DangerousSettings;
}

/** The answer of `sendRequest`. */
export interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
  /** Where the shell's web view serves a large body once, when it can: read with the page's
   * own fetch, as bytes, instead of chunk by chunk. */
  body?: string;
}

export const CANCELLED = 'Request cancelled';
const NULL_BODY_STATUS = [101, 103, 204, 205, 304];

const ignore = (): void => {};

function cancelled(): Error {
  return new Error(CANCELLED);
}

// A body read piece by piece: `read` gives the next piece, null at the end, or throws the
// failure; an abort errors it with "Request cancelled". Either way, and on cancel, `stop` runs.
function cancellableBody(
  signal: AbortSignal | null | undefined,
  read: () => Promise<Uint8Array | null>,
  stop: () => void,
  strategy?: QueuingStrategy<Uint8Array>,
): ReadableStream<Uint8Array> {
  let finished = false;
  return new ReadableStream<Uint8Array>(
    {
      start(controller) {
        signal?.addEventListener(
          'abort',
          () => {
            if (finished) return;
            finished = true;
            controller.error(cancelled());
            stop();
          },
          { once: true },
        );
      },
      async pull(controller) {
        let piece: Uint8Array | null;
        try {
          piece = await read();
        } catch (failure) {
          if (finished) return;
          finished = true;
          controller.error(failure);
          stop();
          return;
        }
        if (finished) return;
        if (piece === null) {
          finished = true;
          controller.close();
          return;
        }
        controller.enqueue(piece);
      },
      cancel() {
        if (finished) return;
        finished = true;
        stop();
      },
    },
    strategy,
  );
}

function bodyStream(rid: number, signal: AbortSignal | null | undefined): ReadableStream<Uint8Array> {
  return cancellableBody(
    signal,
    async () => {
      const chunk = await invoke('readBodyChunk', { rid });
      // Data chunks end with byte 0; the end of the body is a chunk ending with byte 1.
      return chunk[chunk.length - 1] === 1 ? null : chunk.subarray(0, chunk.length - 1);
    },
    () => {
      invoke('cancelBody', { rid }).catch(ignore);
    },
  );
}

// A body the web view serves at a one-time address, fetched at the first read. Failures and
// aborts behave as they do for bodyStream: the stream errors with the shell's failure (asked of
// readBodyChunk, which repeats it) or "Request cancelled", and the body is cancelled.
function servedBody(rid: number, address: string, signal: AbortSignal | null | undefined): ReadableStream<Uint8Array> {
  let opened: Promise<ReadableStreamDefaultReader<Uint8Array>> | undefined;
  const open = (): Promise<ReadableStreamDefaultReader<Uint8Array>> =>
    (opened ??= fetch(address, { cache: 'no-store', credentials: 'omit' }).then((r) => {
      if (!r.ok || !r.body) throw new Error(`the response body could not be read (${r.status})`);
      return r.body.getReader();
    }));
  return cancellableBody(
    signal,
    async () => {
      try {
        const next = await (await open()).read();
        return next.done ? null : next.value;
      } catch (error) {
        throw await invoke('readBodyChunk', { rid }).then(
          () => error,
          (why: unknown) => why,
        );
      }
    },
    () => {
      opened?.then((reader) => reader.cancel()).catch(ignore);
      invoke('cancelBody', { rid }).catch(ignore);
    },
    // Nothing is fetched before the first read: the web view reads a served body to its end.
    { highWaterMark: 0 },
  );
}

// The head's URL and headers are read-only on the response and on every copy of it.
function withHead(response: Response, head: ResponseHead): Response {
  const headers = new Headers(head.headers);
  const clone = response.clone.bind(response);
  Object.defineProperties(response, {
    url: { value: head.url },
    headers: { value: headers },
    clone: { value: () => withHead(clone(), head) },
  });
  // Response refuses informational codes; the head's code is what the caller sees.
  if (response.status !== head.status) Object.defineProperty(response, 'status', { value: head.status });
  return response;
}

export async function nativeFetch(input: RequestInfo | URL, init?: NativeFetchInit): Promise<Response> {
  const signal = init?.signal;
  if (signal?.aborted) throw cancelled();

  const { maxRedirections, connectTimeout, proxy, danger, ...rest } = init ?? {};
  const headers = new Headers(init?.headers ?? undefined);
  const request = new Request(input, rest);
  const bytes = new Uint8Array(await request.arrayBuffer());
  const data = bytes.length === 0 ? null : Array.from(bytes);
  request.headers.forEach((value, name) => {
    if (!headers.has(name)) headers.set(name, value);
  });
  const pairs: [string, string][] = [];
  headers.forEach((value, name) => pairs.push([name.toLowerCase(), value]));

  if (signal?.aborted) throw cancelled();
  const nativeRequest: NativeRequest = {
    method: request.method,
    url: request.url,
    headers: pairs,
    data,
    maxRedirections,
    connectTimeout,
    proxy,
    danger,
  };
  const rid = await invoke('startRequest', nativeRequest);
  if (signal?.aborted) {
    invoke('cancelRequest', { rid }).catch(ignore);
    throw cancelled();
  }
  signal?.addEventListener('abort', () => invoke('cancelRequest', { rid }).catch(ignore), { once: true });

  const head = await invoke('sendRequest', { rid });
  const nullBody = NULL_BODY_STATUS.includes(head.status);
  // A body that will never be read is released at once.
  if (nullBody) invoke('cancelBody', { rid: head.rid }).catch(ignore);
  const body = nullBody ? null : head.body ? servedBody(head.rid, head.body, signal) : bodyStream(head.rid, signal);
  const status = head.status >= 200 && head.status <= 599 ? head.status : 200;
  const response = new Response(body, { status, statusText: head.statusText });
  return withHead(response, head);
}
