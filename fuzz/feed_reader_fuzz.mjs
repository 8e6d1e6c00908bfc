// Fuzzes the page's feed reader (compiled from ui/api/eventStream.ts by scripts/fuzz.sh) for a
// bounded time: inputs grown from the seeds by mutations that know the event-stream format
// (its field names, line ends, comments, long runs), each checked by feed_reader_check.mjs.
// Kept crash cases and seeds run first. Prints libFuzzer's closing statistics lines, which
// fuzz.sh reads; a failing input is written to the artifact folder and ends the run with 1.
//
//   node fuzz/feed_reader_fuzz.mjs PARSER.js SECONDS ARTIFACT_DIR CORPUS_DIR...
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { checkFeedReader } from './feed_reader_check.mjs';

const [parserFile, secondsText, artifacts, ...corpusDirs] = process.argv.slice(2);
const { createEventStreamParser } = await import(pathToFileURL(path.resolve(parserFile)).href);
const seconds = Number(secondsText);

const seeds = [];
for (const dir of corpusDirs) {
  let names;
  try {
    names = readdirSync(dir);
  } catch {
    continue;
  }
  for (const name of names) seeds.push(new Uint8Array(readFileSync(path.join(dir, name))));
}
if (seeds.length === 0) seeds.push(new TextEncoder().encode('\u0001data: a\n\n'));

// A small fast generator with a fixed start, so a run can be repeated.
let state = 0x9e3779b9;
const next = () => {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  return state >>> 0;
};
const below = (n) => next() % n;

const TOKENS = [
  'data:',
  'data: ',
  'event:',
  'event: message',
  'id:',
  'retry:',
  'retry: 1000',
  ':',
  ': keep-alive',
  '\n',
  '\r',
  '\r\n',
  '\n\n',
  '\r\r',
  ' ',
  '{"a":1}',
  '\u00e9',
  '\u{1f600}',
  '\ufeff',
  '\0',
].map((t) => new TextEncoder().encode(t));

function mutate(input) {
  let bytes = Array.from(input);
  for (let n = 1 + below(4); n > 0; n -= 1) {
    const at = below(bytes.length + 1);
    switch (below(7)) {
      case 0: // a token from the format
        bytes.splice(at, 0, ...TOKENS[below(TOKENS.length)]);
        break;
      case 1: // a long run: lines and events near and past the bound
        bytes.splice(at, 0, ...Array(1 + below(120)).fill(0x61 + below(3)));
        break;
      case 2:
        if (bytes.length) bytes[below(bytes.length)] ^= 1 << below(8);
        break;
      case 3:
        bytes.splice(at, 1 + below(8));
        break;
      case 4: // a piece of another seed
        {
          const other = seeds[below(seeds.length)];
          const from = below(other.length + 1);
          bytes.splice(at, 0, ...other.subarray(from, from + below(64)));
        }
        break;
      case 5: // repeat a piece
        bytes.splice(at, 0, ...bytes.slice(at, at + below(32)));
        break;
      default:
        bytes[0] = below(256);
    }
  }
  if (bytes.length > 4096) bytes = bytes.slice(0, 4096);
  return new Uint8Array(bytes);
}

function fail(input, error) {
  mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, `crash-${Date.now()}`);
  writeFileSync(file, input);
  console.error(`feed_reader: ${error.message}\ninput written to ${file}`);
  console.log(`stat::number_of_executed_units: ${runs}`);
  process.exit(1);
}

let runs = 0;
for (const seed of seeds) {
  try {
    checkFeedReader(createEventStreamParser, seed);
  } catch (error) {
    fail(seed, error);
  }
  runs += 1;
}
const pool = [...seeds];
const end = Date.now() + seconds * 1000;
while (Date.now() < end) {
  for (let i = 0; i < 200; i += 1) {
    const input = mutate(pool[below(pool.length)]);
    try {
      checkFeedReader(createEventStreamParser, input);
    } catch (error) {
      fail(input, error);
    }
    runs += 1;
    // Keep some inputs to grow from; the pool stays small.
    if (below(64) === 0) pool[pool.length < 512 ? pool.length : below(512)] = input;
  }
}
console.log(`stat::number_of_executed_units: ${runs}`);
