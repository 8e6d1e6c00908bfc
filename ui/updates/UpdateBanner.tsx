// The update banner above every screen. Its texts read the same in every language.
import type { UpdaterDeps } from './updateController';
import { useUpdateController } from './useUpdateController';

export function UpdateBanner({ deps }: { deps?: UpdaterDeps } = {}) {
  const { state, controller } = useUpdateController(deps);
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
          <span>Baixando atualização {state.version}…</span>
          <div class="bar">
            <div class="bar-fill" style={{ width: `${state.pct}%` }} />
          </div>
          <span class="muted small">{state.pct}%</span>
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
          <span class="muted small">Não foi possível atualizar: {state.message}</span>
        </div>
      );
    default:
      return null;
  }
}
