// hls.js appends each track's initialization segment again at every level switch, even when it
// is byte for byte the one the source buffer already has (a ladder's variants share one audio
// encoding). WebKitGTK's engine takes the repeated audio one and then silently drops every audio
// frame appended after it: the audio buffer stops at the switch, the video one grows on, the
// element plays out what both hold and sits still. So on that engine a repeated audio
// initialization segment is not appended: it carries nothing the buffer does not already have.
import Hls from 'hls.js';

/** The part of a SourceBuffer the guard needs. */
export interface AppendTarget extends EventTarget {
  appendBuffer(data: BufferSource): void;
}

const bytesOf = (data: BufferSource): Uint8Array =>
  ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : new Uint8Array(data);

const boxIs = (bytes: Uint8Array, name: string) =>
  bytes.length >= 8 && [...name].every((c, i) => bytes[4 + i] === c.charCodeAt(0));

/** Whether `bytes` is an fMP4 initialization segment (its first box `ftyp` or `moov`). */
export const isInitSegment = (bytes: Uint8Array): boolean => boxIs(bytes, 'ftyp') || boxIs(bytes, 'moov');

const sameBytes = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((x, i) => x === b[i]);

/**
 * Lets through every append to `buffer` except an initialization segment equal to the last one
 * it was given; that one is answered as the engine answers a finished append (`updatestart`,
 * `update`, `updateend`, in a task of their own), so the player's append queue moves on.
 */
export function skipRepeatedInit(buffer: AppendTarget): void {
  const append = buffer.appendBuffer.bind(buffer);
  let lastInit: Uint8Array | null = null;
  buffer.appendBuffer = (data: BufferSource) => {
    const bytes = bytesOf(data);
    if (isInitSegment(bytes)) {
      if (lastInit !== null && sameBytes(bytes, lastInit)) {
        setTimeout(() => {
          for (const name of ['updatestart', 'update', 'updateend']) buffer.dispatchEvent(new Event(name));
        }, 0);
        return;
      }
      lastInit = bytes.slice();
    }
    append(data);
  };
}

/** Guards the audio source buffer of every media source `hls` makes. */
export function skipRepeatedAudioInit(hls: Hls): void {
  hls.on(Hls.Events.BUFFER_CREATED, (_event, { tracks }) => {
    const buffer = tracks.audio?.buffer;
    if (buffer) skipRepeatedInit(buffer);
  });
}
