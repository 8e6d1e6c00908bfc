import { useState } from 'preact/hooks';
import { proposeSwap } from '../api/swaps';
import type { MemberId } from '../api/types';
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
 * modal: the board behind it cannot be reached until it closes.
 */
export function ProposeDialog({ token, target, onClose }: ProposeDialogProps) {
  const { t } = useI18n();
  const [quantity, setQuantity] = useState(target.startQuantity);
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const { isMounted } = useLatestGuard();
  const dialog = useModalDialog(onClose);

  const send = () => {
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
    <dialog class="modal-bg" aria-labelledby="swap-propose-title" {...dialog}>
      <div class="modal">
        <h2 id="swap-propose-title" class="modal-title">
          {t('swap.proposeTitle')}
        </h2>
        <div class="swap-card-head">
          <MemberIdentity member={target} />
          <TrustBar value={target.trust} />
        </div>
        <div class="swap-warn">⚠ {t('swap.arrangeFirst')}</div>
        <label for="swap-propose-quantity">{t('swap.quantityReq')} *</label>
        <NumberField id="swap-propose-quantity" value={quantity} onValue={setQuantity} />
        <div class="muted small">{t('swap.eachSends')}</div>
        <label for="swap-propose-message">{t('swap.message')}</label>
        <LimitedTextField
          id="swap-propose-message"
          value={message}
          max={MESSAGE_LIMIT}
          placeholder={t('swap.messagePlaceholder2')}
          onValue={setMessage}
        />
        {error && (
          <div class="err" role="alert">
            {error}
          </div>
        )}
        <div class="modal-actions">
          <button type="button" class="ghost" onClick={onClose}>
            {t('swap.cancel')}
          </button>
          <button type="button" class="swap-send" disabled={busy} onClick={send}>
            {busy ? '…' : t('swap.propose')}
          </button>
        </div>
      </div>
    </dialog>
  );
}
