import { beforeAll, describe, expect, it } from 'vitest';
import shimScript from '../../shell/bridge/shim.js?raw';
import type { LowBridge } from './bridgeTypes';

// The shell injects the page side of the bridge as plain text; run it the same way, once, and
// play the shell's isolated world: answer each call event with a prepared answer detail.
let answerNext: (id: string) => string;

beforeAll(() => {
  new Function(shimScript)();
  document.addEventListener('lumora-bridge-call', (event) => {
    const detail = String((event as CustomEvent).detail);
    const id = detail.slice(0, detail.indexOf(' '));
    const text = answerNext(id);
    queueMicrotask(() => document.dispatchEvent(new CustomEvent('lumora-bridge-answer', { detail: `${id} ${text}` })));
  });
});

const bridge = () => (window as { __LUMORA__?: LowBridge }).__LUMORA__!;

async function answered(text: string): Promise<{ value?: unknown; rejected?: unknown }> {
  answerNext = () => text;
  return bridge()
    .invoke('anything', {})
    .then(
      (value) => ({ value: value instanceof Uint8Array ? ['bytes', ...value] : value }),
      (rejected) => ({ rejected }),
    );
}

const malformed = { rejected: 'malformed answer from the shell' };

describe('bridge answers in the page', () => {
  it.each([
    ['bytes as the shell writes them', 'v{"__bytes":"AAH/"}', { value: ['bytes', 0, 1, 255] }],
    ['empty bytes', 'v{"__bytes":""}', { value: ['bytes'] }],
    ['bytes with padding', 'v{"__bytes":"+/8="}', { value: ['bytes', 251, 255] }],
    ['bytes written with spacing', 'v{ "__bytes" : "AAH/" }', { value: ['bytes', 0, 1, 255] }],
    ['a record that is not bytes', 'v{"__bytes":1,"b":"\\"}"}', { value: { __bytes: 1, b: '"}' } }],
    ['a string value', 'v"{\\"__bytes\\":\\"AA\\"}"', { value: '{"__bytes":"AA"}' }],
    ['null', 'vnull', { value: null }],
    ['a failure', 'eNot allowed to open url x', { rejected: 'Not allowed to open url x' }],
    ['text that is not JSON', 'v{"__bytes"', malformed],
    ['bytes that are not Base64', 'v{"__bytes":"A*B"}', malformed],
    ['bytes beside another field', 'v{"__bytes":"AA","x":"1"}', { value: ['bytes', 0] }],
  ])('%s', async (_name, text, expected) => {
    expect(await answered(text)).toEqual(expected);
  });

  it('matches each answer to its call', async () => {
    answerNext = (id) => `v${id}`;
    const ids = await Promise.all([bridge().invoke('a', {}), bridge().invoke('b', {})]);
    expect(ids[1]).toBe((ids[0] as number) + 1);
  });
});
