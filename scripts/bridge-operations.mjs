#!/usr/bin/env node
// Writes the two generated views of the one list in shell/bridge/operations.json: the page's
// types of the bridge operations (ui/native/bridgeOperations.ts) and the shell's names
// (shell/bridge/operations.hpp), so that an operation named on one side only fails to build.
// With --check it writes nothing and fails when a file is not what the list gives (make lint
// runs it so).
import { readFileSync, writeFileSync } from 'node:fs';

const root = new URL('..', import.meta.url);
const list = JSON.parse(readFileSync(new URL('shell/bridge/operations.json', root), 'utf8'));
const header = (comment) => [
  `${comment} Generated from shell/bridge/operations.json by scripts/bridge-operations.mjs: edit the list,`,
  `${comment} not this file.`,
];

function pageTypes() {
  const lines = header('//');
  for (const [from, names] of Object.entries(list.imports)) {
    lines.push(`import type { ${names.join(', ')} } from '${from}';`);
  }
  lines.push('', '/** Every operation of the shell: its argument record and its answer. */');
  lines.push('export interface BridgeOperations {');
  for (const [name, { args, answer }] of Object.entries(list.operations)) {
    lines.push(`  ${name}: { args: ${args}; answer: ${answer} };`);
  }
  lines.push('}', '', 'export type BridgeOperation = keyof BridgeOperations;', '');
  return lines.join('\n');
}

function shellNames() {
  const lines = ['#pragma once', ...header('//'), '#include "shell/bridge/bridge.hpp"', ''];
  lines.push('namespace lumora::bridge::op {', '');
  for (const name of Object.keys(list.operations)) {
    lines.push(`inline constexpr OperationName ${name}{"${name}"};`);
  }
  lines.push('', '}  // namespace lumora::bridge::op', '');
  return lines.join('\n');
}

const outputs = [
  ['ui/native/bridgeOperations.ts', pageTypes()],
  ['shell/bridge/operations.hpp', shellNames()],
];

let stale = false;
for (const [path, text] of outputs) {
  const target = new URL(path, root);
  if (!process.argv.includes('--check')) {
    writeFileSync(target, text);
    continue;
  }
  let current = '';
  try {
    current = readFileSync(target, 'utf8');
  } catch {
    // missing: reported below
  }
  if (current !== text) {
    process.stderr.write(`${path} is not what shell/bridge/operations.json gives: run scripts/bridge-operations.mjs\n`);
    stale = true;
  }
}
if (stale) process.exit(1);
