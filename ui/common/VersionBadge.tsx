import { APP_VERSION } from '../config';

// The tooltip reads the same in every language.
export function VersionBadge() {
  return (
    <span class="app-ver" title="Versão do app">
      v{APP_VERSION}
    </span>
  );
}
