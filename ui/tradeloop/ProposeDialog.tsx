import { useRef, useState } from 'preact/hooks';
import { proposeSwap } from '../api/swaps';
import type { MemberId } from '../api/types';
import { Announcer, SERVER_LANG } from '../common/Announcer';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { useModalDialog } from '../common/hooks/useModalDialog';
import { useI18n } from '../i18n';
import { LimitedTextField, NumberField } from './fields';
import { MemberIdentity } from './MemberCard';
import type { MemberView } from './records';
import { MESSAGE_LIMIT } from './textLimit';
import { TrustBar } from './TrustBar';

interface ProposeDialogProps {
  token: string;
  target: MemberView & { id: MemberId };
  onClose: () => void;
}

/**
 * Proposes a swap to one member. Success closes the dialog; the swap itself arrives through
 * the Swap feed. A refusal shows the server's own text and keeps the fields. The dialog is
 * modal: the board behind it cannot be reached until it closes. It is a form: Enter in a field
 * sends, as the send button does.
 */
export function ProposeDialog({ token, target, onClose }: ProposeDialogProps) {
  const { t } = useI18n();
  const [quantity, setQuantity] = useState(target.startQuantity);
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusyState] = useState(false);
  // Checked synchronously: a second Enter before the next render must not send again.
  const busyNow = useRef(false);
  const setBusy = (value: boolean) => {
    busyNow.current = value;
    setBusyState(value);
  };
  const { isMounted } = useLatestGuard();
  const dialog = useModalDialog(onClose);

  const send = (event: Event) => {
    event.preventDefault();
    if (busyNow.current) return;
    setError('');
    setBusy(true);
    proposeSwap(token, { targetId: target.id, quantity, message }).then(
      () => {
        if (!isMounted()) return;
        setBusy(false);
        onClose();
      },
      (e: unknown) => {
        if (!isMounted()) return;
        setBusy(false);
        setError(e instanceof Error ? e.message : String(e));
      },
    );
  };

  return (
    <dialog
      class="modal-bg"
      aria-labelledby="swap-propose-title"
      aria-describedby="swap-propose-member swap-propose-warn"
      {...dialog}
    >
      {/* Nothing is checked before sending: the quantity goes as typed. */}
      <form class="modal" onSubmit={send} noValidate>
        <h2 id="swap-propose-title" class="modal-title">
          {t('swap.proposeTitle')}
        </h2>
        <div class="swap-card-head" id="swap-propose-member">
          <MemberIdentity member={target} />
          <TrustBar value={target.trust} />
        </div>
        <div class="swap-warn" id="swap-propose-warn">
          <span aria-hidden="true">⚠</span> {t('swap.arrangeFirst')}
        </div>
        <label for="swap-propose-quantity">
          {t('swap.quantityReq')} <span aria-hidden="true">*</span>
        </label>
        <NumberField id="swap-propose-quantity" value={quantity} onValue={setQuantity} required />
        <div class="muted small">{t('swap.eachSends')}</div>
        <label for="swap-propose-message">{t('swap.message')}</label>
        <LimitedTextField
          id="swap-propose-message"
          value={message}
          max={MESSAGE_LIMIT}
          placeholder={t('swap.messagePlaceholder2')}
          onValue={setMessage}
        />
        <Announcer kind="alert" class="live-msgs" messageClass="err" message={error} lang={SERVER_LANG} />
        <div class="modal-actions">
          <button type="button" class="ghost" onClick={onClose}>
            {t('swap.cancel')}
          </button>
          {/* While busy it shows "…" but keeps its name. */}
          <button type="submit" class="swap-send" disabled={busy} aria-label={busy ? t('swap.propose') : undefined}>
            {busy ? '…' : t('swap.propose')}
          </button>
        </div>
      </form>
    </dialog>
  );
}
