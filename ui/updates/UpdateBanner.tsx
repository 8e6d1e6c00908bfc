// The update banner above every screen. Its texts read the same in every language.
import { Announcer, SERVER_LANG } from '../common/Announcer';
import type { UpdateController, UpdateState, UpdaterDeps } from './updateController';
import { useUpdateController } from './useUpdateController';

export function UpdateBanner({ deps }: { deps?: UpdaterDeps } = {}) {
  const { state, controller } = useUpdateController(deps);
  // Each state's banner is a new message of the region; the percentage is the progress bar's
  // value, not a text read out at every step.
  const shown = banner(state, controller);
  const message =
    shown === null
      ? ''
      : `${state.status} ${'version' in state ? state.version : ''} ${'message' in state ? state.message : ''}`;
  return (
    <Announcer kind="polite" class="live-msgs" message={message} lang={SERVER_LANG}>
      {shown}
    </Announcer>
  );
}

function banner(state: UpdateState, controller: UpdateController) {
  switch (state.status) {
    case 'available':
      return (
        <div class="update-banner">
          <span>
            Nova versão <b>{state.version}</b> disponível.
          </span>
          <button class="ghost" onClick={() => void controller.install()}>
            Atualizar agora
          </button>
        </div>
      );
    case 'downloading':
      return (
        <div class="update-banner">
          <div id="update-progress-label">Baixando atualização {state.version}…</div>
          <div
            class="bar"
            role="progressbar"
            aria-labelledby="update-progress-label"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.min(state.pct, 100)}
          >
            <div class="bar-fill" style={{ width: `${state.pct}%` }} />
          </div>
          <span class="muted small" aria-hidden="true">
            {state.pct}%
          </span>
        </div>
      );
    case 'ready':
      return (
        <div class="update-banner">
          <span>
            Atualização <b>{state.version}</b> instalada.
          </span>
          <button class="ghost" onClick={controller.restart}>
            Reiniciar para aplicar
          </button>
        </div>
      );
    case 'error':
      return (
        <div class="update-banner">
          <div class="muted small">Não foi possível atualizar: {state.message}</div>
        </div>
      );
    default:
      return null;
  }
}
