// A home whose desktop sends http(s) links to a recording handler instead of a browser, so a
// test can see what the client handed to the system browser.
//
//   const { home, opened } = await homeWithRecorder();
//   const app = await launchShell({ home });
//   assert.deepEqual(await opened(), ['https://…']);
import { existsSync } from 'node:fs';
import { chmod, mkdir, mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

export async function homeWithRecorder() {
  const home = await mkdtemp(path.join(tmpdir(), 'lumora-home-'));
  const record = path.join(home, 'opened.txt');
  const apps = path.join(home, '.local', 'share', 'applications');
  await mkdir(apps, { recursive: true });
  await mkdir(path.join(home, '.config'), { recursive: true });
  const script = path.join(home, 'record-url');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  await chmod(script, 0o755);
  await writeFile(
    path.join(apps, 'lumora-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  const defaults =
    '[Default Applications]\nx-scheme-handler/http=lumora-test-recorder.desktop\n' +
    'x-scheme-handler/https=lumora-test-recorder.desktop\n';
  await writeFile(path.join(home, '.config', 'mimeapps.list'), defaults);
  await writeFile(path.join(apps, 'mimeapps.list'), defaults);
  const opened = async () => (existsSync(record) ? (await readFile(record, 'utf8')).split('\n').filter(Boolean) : []);
  return { home, record, opened };
}
