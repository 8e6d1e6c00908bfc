// Window focus and keys through the X server, as the member's Alt-Tab and keyboard give them:
// the events reach the client as real X events, not through the test driver.
//
//   const main = windowByRole(app.display, 'main');     // X id of the client's window "main"
//   const other = await otherApplication(app.display);   // a window of another program
//   focusWindow(app.display, other.id); focusWindow(app.display, main);
//   pressKeys(app.display, main, 'Tab', 'shift+Tab');
//   await other.stop();
import { execFileSync, spawn } from 'node:child_process';

import { until } from './until.mjs';

const x = (display, cmd, ...args) =>
  execFileSync(cmd, args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', timeout: 10000 });

const topWindows = (display) =>
  [...x(display, 'xwininfo', '-root', '-children').matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((m) => m[1]);

/** The X id of the top-level window whose role (the client sets it to the window's label) is `role`. */
export function windowByRole(display, role) {
  const id = topWindows(display).find((w) =>
    x(display, 'xprop', '-id', w, 'WM_WINDOW_ROLE').includes(`WM_WINDOW_ROLE(STRING) = "${role}"`),
  );
  if (!id) throw new Error(`no window with the role "${role}" on ${display}`);
  return id;
}

/** Gives the X input focus to a window, as a window manager does on activation. */
export function focusWindow(display, id) {
  x(display, 'xdotool', 'windowfocus', '--sync', id);
}

/** Presses keys (xdotool names, "shift+Tab") in a window, one after the other. */
export function pressKeys(display, id, ...keys) {
  x(display, 'xdotool', 'key', '--window', id, ...keys);
}

/** A window of another program on the display, to switch to and back from. */
export async function otherApplication(display) {
  const child = spawn('xmessage', ['-name', 'other-application', '-geometry', '240x80+0+0', 'another program'], {
    env: { ...process.env, DISPLAY: display },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const id = await until(
    () =>
      child.exitCode === null &&
      topWindows(display).find(
        (w) =>
          x(display, 'xprop', '-id', w, 'WM_CLASS').includes('"other-application"') &&
          x(display, 'xwininfo', '-id', w).includes('IsViewable'),
      ),
    'the other program on the X server',
  );
  return {
    id,
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
