// Polls a check (sync or async) until it returns something truthy, which is returned.
//
//   const pid = await until(() => findPid(), 'the restarted client', 30000);
export async function until(check, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
