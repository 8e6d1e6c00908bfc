// The update banner above every screen. Its texts read the same in every language.
import type { UpdateController, UpdateState, UpdaterDeps } from './updateController';
import { useUpdateController } from './useUpdateController';

export function UpdateBanner({ deps }: { deps?: UpdaterDeps } = {}) {
  const { state, controller } = useUpdateController(deps);
  // The region is always there, so that a banner appearing in it is read out; the percentage
  // is the progress bar's value, not a text read out at every step.
  return (
    <div class="live-msgs" aria-live="polite">
      {banner(state, controller)}
    </div>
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
          <span id="update-progress-label">Baixando atualização {state.version}…</span>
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
          <span class="muted small" role="alert">
            Não foi possível atualizar: {state.message}
          </span>
        </div>
      );
    default:
      return null;
  }
}
