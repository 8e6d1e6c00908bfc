import { Spinner } from './Spinner';

// Callers pass the translated `common.loading`; the bare default is Portuguese.
export function LoadingLine({ text = 'Carregando…' }: { text?: string }) {
  return (
    <div class="loading-center">
      <Spinner size={18} /> {text}
    </div>
  );
}
