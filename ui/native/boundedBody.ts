// Reading a response body only up to a bound: an answer that never ends (or is simply huge)
// costs at most the bound, and the rest is never fetched.

/** The body as text when it holds at most `maxBytes` bytes; null when it holds more, in which
 * case reading stops there and the body is cancelled. */
export async function readTextWithin(response: Response, maxBytes: number): Promise<string | null> {
  if (!response.body) return '';
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > maxBytes) {
      reader.cancel().catch(() => undefined);
      return null;
    }
    parts.push(value);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.byteLength;
  }
  return new TextDecoder().decode(bytes);
}
