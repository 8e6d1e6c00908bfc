#!/usr/bin/env node
// Writes ui/native/bridgeOperations.ts, the page's types of the bridge operations, from the one
// list in shell/bridge/operations.json. With --check it writes nothing and fails when the file
// is not what the list gives (make lint runs it so).
import { readFileSync, writeFileSync } from 'node:fs';

const root = new URL('..', import.meta.url);
const list = JSON.parse(readFileSync(new URL('shell/bridge/operations.json', root), 'utf8'));
const target = new URL('ui/native/bridgeOperations.ts', root);

const lines = [
  '// Generated from shell/bridge/operations.json by scripts/bridge-operations.mjs: edit the list,',
  '// not this file.',
];
for (const [from, names] of Object.entries(list.imports)) {
  lines.push(`import type { ${names.join(', ')} } from '${from}';`);
}
lines.push('', '/** Every operation of the shell: its argument record and its answer. */');
lines.push('export interface BridgeOperations {');
for (const [name, { args, answer }] of Object.entries(list.operations)) {
  lines.push(`  ${name}: { args: ${args}; answer: ${answer} };`);
}
lines.push('}', '', 'export type BridgeOperation = keyof BridgeOperations;', '');
const text = lines.join('\n');

if (process.argv.includes('--check')) {
  let current = '';
  try {
    current = readFileSync(target, 'utf8');
  } catch {
    // missing: reported below
  }
  if (current !== text) {
    process.stderr.write(
      'ui/native/bridgeOperations.ts is not what shell/bridge/operations.json gives: run scripts/bridge-operations.mjs\n',
    );
    process.exit(1);
  }
} else {
  writeFileSync(target, text);
}
