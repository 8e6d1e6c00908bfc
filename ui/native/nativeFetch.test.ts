import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LowBridge } from './bridgeTypes';
import { nativeFetch, type NativeRequest, type ResponseHead } from './nativeFetch';

type Call = { cmd: string; args: Record<string, unknown> };

// A fake shell: answers from a script of heads and body chunks, recording every call.
function fakeShell(opts: {
  head?: Partial<ResponseHead>;
  chunks?: Uint8Array[];
  send?: () => Promise<ResponseHead>;
  read?: () => Promise<Uint8Array>;
}) {
  const calls: Call[] = [];
  const chunks = [...(opts.chunks ?? [])];
  const bridge: LowBridge = {
    invoke(cmd, args = {}) {
      calls.push({ cmd, args });
      switch (cmd) {
        case 'startRequest':
          return Promise.resolve(7);
        case 'sendRequest':
          if (opts.send) return opts.send();
          return Promise.resolve({
            status: 200,
            statusText: 'OK',
            url: 'https://kick.test/final',
            headers: [],
            rid: 8,
            ...opts.head,
          });
        case 'readBodyChunk':
          if (opts.read) return opts.read();
          return Promise.resolve(chunks.shift() ?? Uint8Array.of(1));
        default:
          return Promise.resolve(null);
      }
    },
    callback: () => 1,
    uncallback: () => {},
  };
  (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__ = bridge;
  return { calls, names: () => calls.map((c) => c.cmd) };
}

const bytes = (text: string, marker: number) => Uint8Array.from([...new TextEncoder().encode(text), marker]);

beforeEach(() => {
  delete (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__;
});
afterEach(() => {
  delete (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__;
  vi.unstubAllGlobals();
});

describe('nativeFetch', () => {
  it('builds the native request from input and init', async () => {
    const shell = fakeShell({});
    await nativeFetch('https://kick.test/api', {
      method: 'post',
      body: 'a=1',
      headers: { 'X-Custom': 'yes' },
      maxRedirections: 0,
      connectTimeout: 500,
    });
    const req = shell.calls[0].args as unknown as NativeRequest;
    expect(req.method).toBe('POST');
    expect(req.url).toBe('https://kick.test/api');
    expect(req.data).toEqual([97, 61, 49]);
    expect([...req.headers].sort()).toEqual([
      ['content-type', 'text/plain;charset=UTF-8'],
      ['x-custom', 'yes'],
    ]);
    expect(req.maxRedirections).toBe(0);
    expect(req.connectTimeout).toBe(500);

    await nativeFetch(new URL('https://kick.test/x'));
    const last = shell.calls.filter((c) => c.cmd === 'startRequest').at(-1);
    expect((last?.args as unknown as NativeRequest).data).toBeNull();
  });

  it('streams the body chunk by chunk and reads the head', async () => {
    const shell = fakeShell({
      head: {
        headers: [
          ['content-type', 'application/json'],
          ['set-cookie', 'a=1'],
        ],
        statusText: 'OK',
      },
      chunks: [bytes('{"a":', 0), bytes('1}', 0), Uint8Array.of(1)],
    });
    const response = await nativeFetch('https://kick.test/api');
    expect(response.status).toBe(200);
    expect(response.url).toBe('https://kick.test/final');
    expect(response.headers.get('set-cookie')).toBe('a=1');
    const copy = response.clone();
    expect(copy.url).toBe('https://kick.test/final');
    expect(copy.headers.get('content-type')).toBe('application/json');
    expect(await response.json()).toEqual({ a: 1 });
    expect(shell.names().filter((n) => n === 'readBodyChunk').length).toBeGreaterThanOrEqual(3);
  });

  it.each([101, 103, 204, 205, 304])('status %i has no body and is never read', async (status) => {
    const shell = fakeShell({ head: { status } });
    const response = await nativeFetch('https://kick.test/');
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(shell.names()).not.toContain('readBodyChunk');
  });

  it('fails with "Request cancelled" when aborted before the call, without calling the shell', async () => {
    const shell = fakeShell({});
    const controller = new AbortController();
    controller.abort();
    await expect(nativeFetch('https://kick.test/', { signal: controller.signal })).rejects.toThrow('Request cancelled');
    expect(shell.calls).toEqual([]);
  });

  it('cancels the request when aborted while the head is awaited; the shell answers "Request canceled"', async () => {
    let rejectHead: (reason: string) => void = () => {};
    const shell = fakeShell({ send: () => new Promise((_, reject) => (rejectHead = reject)) });
    const controller = new AbortController();
    const pending = nativeFetch('https://kick.test/', { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    expect(shell.names()).toContain('cancelRequest');
    rejectHead('Request canceled');
    await expect(pending).rejects.toBe('Request canceled');
  });

  it('errors the body with "Request cancelled" on abort and cancels the body', async () => {
    const shell = fakeShell({ read: () => new Promise(() => {}) });
    const controller = new AbortController();
    const response = await nativeFetch('https://kick.test/', { signal: controller.signal });
    const text = response.text();
    controller.abort();
    await expect(text).rejects.toThrow('Request cancelled');
    expect(shell.names()).toContain('cancelBody');
  });

  it('errors the body with the shell failure and cancels the body', async () => {
    const shell = fakeShell({ read: () => Promise.reject('error decoding response body: reset') });
    const response = await nativeFetch('https://kick.test/');
    await expect(response.body!.getReader().read()).rejects.toBe('error decoding response body: reset');
    expect(shell.names()).toContain('cancelBody');
  });

  it('passes shell failures on as they are', async () => {
    const bridge: LowBridge = {
      invoke: (cmd) =>
        cmd === 'startRequest'
          ? Promise.reject('url not allowed on the configured scope: https://evil.test/')
          : Promise.resolve(null),
      callback: () => 1,
      uncallback: () => {},
    };
    (globalThis as { __LUMORA__?: LowBridge }).__LUMORA__ = bridge;
    await expect(nativeFetch('https://evil.test/')).rejects.toBe(
      'url not allowed on the configured scope: https://evil.test/',
    );
  });

  describe('a body the web view serves', () => {
    const served = { head: { body: 'lumora://app/.body/0f' } };
    // The page's own fetch of the served address, answering the given body stream.
    const serve = (body: ReadableStream<Uint8Array>) => {
      const fetched: string[] = [];
      vi.stubGlobal('fetch', (url: string) => {
        fetched.push(url);
        return Promise.resolve(new Response(body));
      });
      return fetched;
    };
    // Reads to the end; answers the failure that stopped it.
    const drain = async (response: Response): Promise<unknown> => {
      const reader = response.body!.getReader();
      try {
        while (!(await reader.read()).done);
      } catch (failure) {
        return failure;
      }
      return 'no failure';
    };
    const failing = (message: string) =>
      new ReadableStream<Uint8Array>({
        start(c) {
          c.enqueue(new TextEncoder().encode('{"a":'));
        },
        pull(c) {
          c.error(new TypeError(message));
        },
      });

    it('is read with the page fetch at the first read, never chunk by chunk', async () => {
      const shell = fakeShell(served);
      const fetched = serve(new Response('{"a":1}').body!);
      const response = await nativeFetch('https://kick.test/api');
      expect(fetched).toEqual([]);
      expect(await response.json()).toEqual({ a: 1 });
      expect(fetched).toEqual(['lumora://app/.body/0f']);
      expect(shell.names()).not.toContain('readBodyChunk');
      expect(shell.names()).not.toContain('cancelBody');
    });

    it('errors with the shell failure, which readBodyChunk repeats, and cancels the body', async () => {
      const shell = fakeShell({ ...served, read: () => Promise.reject('error decoding response body: reset') });
      serve(failing('Load failed'));
      const response = await nativeFetch('https://kick.test/');
      expect(await drain(response)).toBe('error decoding response body: reset');
      expect(shell.names()).toContain('cancelBody');
    });

    it('errors with the page fetch failure when the shell has none to tell', async () => {
      fakeShell(served);
      serve(failing('Load failed'));
      const response = await nativeFetch('https://kick.test/');
      expect(String(await drain(response))).toContain('Load failed');
    });

    it('errors with "Request cancelled" on abort and cancels the body', async () => {
      const shell = fakeShell(served);
      serve(new ReadableStream<Uint8Array>({ pull: () => new Promise(() => {}) }));
      const controller = new AbortController();
      const response = await nativeFetch('https://kick.test/', { signal: controller.signal });
      const text = response.text();
      await new Promise((r) => setTimeout(r, 0));
      controller.abort();
      await expect(text).rejects.toThrow('Request cancelled');
      expect(shell.names()).toContain('cancelBody');
    });

    it('cancelling the response body cancels the served body', async () => {
      const shell = fakeShell(served);
      serve(new Response('{"a":1}').body!);
      const response = await nativeFetch('https://kick.test/');
      await response.body!.cancel();
      expect(shell.names()).toContain('cancelBody');
    });
  });
});
