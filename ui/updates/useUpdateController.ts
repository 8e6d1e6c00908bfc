// The page's one update controller, for as long as the banner is mounted (the page's life).
import { useMemo, useState } from 'preact/hooks';
import { useInterval } from '../common/hooks/useInterval';
import { inShell } from '../native/inShell';
import {
  createUpdateController,
  UPDATE_CHECK_MS,
  type UpdateController,
  type UpdaterDeps,
  type UpdateState,
} from './updateController';

const loadUpdater = () => import('../native/updater');

export const shellUpdaterDeps: UpdaterDeps = {
  inShell,
  check: async () => (await loadUpdater()).checkForUpdate(),
  downloadAndInstall: async (update, onEvent) => (await loadUpdater()).downloadAndInstallUpdate(update, onEvent),
  relaunch: () => {
    void import('../native/restart').then(({ restart }) => restart());
  },
  warn: (...data) => console.warn(...data),
};

export function useUpdateController(deps: UpdaterDeps = shellUpdaterDeps): {
  state: UpdateState;
  controller: UpdateController;
} {
  const [state, setState] = useState<UpdateState>({ status: 'idle' });
  const controller = useMemo(() => createUpdateController(deps, setState), [deps]);
  // Once at start, then every 15 minutes from the start.
  useInterval(controller.tick, UPDATE_CHECK_MS, true);
  return { state, controller };
}
