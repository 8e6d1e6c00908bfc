// Which player errors mean the address itself is refused: the server answered that this
// master, variant or segment is not (or no longer) there for this address — an expired or
// bad token, a stream that went offline — or the master is not a playlist at all. A new
// player on the same address would meet the same answer; only a new address helps.
import Hls, { type ErrorData } from 'hls.js';

const REFUSING_STATUS = new Set([401, 403, 404, 410]);

const LOADS: Partial<Record<string, string>> = {
  [Hls.ErrorDetails.MANIFEST_LOAD_ERROR]: 'master',
  [Hls.ErrorDetails.LEVEL_LOAD_ERROR]: 'variant',
  [Hls.ErrorDetails.AUDIO_TRACK_LOAD_ERROR]: 'audio playlist',
  [Hls.ErrorDetails.FRAG_LOAD_ERROR]: 'segment',
};

/** Why the address is refused, or null when the error is not a refusal. */
export function refusalOf(error: Pick<ErrorData, 'details' | 'response'>): string | null {
  if (error.details === Hls.ErrorDetails.MANIFEST_PARSING_ERROR) return 'the master does not parse';
  const what = LOADS[error.details];
  const status = error.response?.code;
  if (what === undefined || status === undefined || !REFUSING_STATUS.has(status)) return null;
  return `HTTP ${status} on the ${what}`;
}
