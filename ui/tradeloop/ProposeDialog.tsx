import { useState } from 'preact/hooks';
import { proposeSwap } from '../api/swaps';
import type { MemberId } from '../api/types';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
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
 * the Swap feed. A refusal shows the server's own text and keeps the fields.
 */
export function ProposeDialog({ token, target, onClose }: ProposeDialogProps) {
  const { t } = useI18n();
  const [quantity, setQuantity] = useState(target.startQuantity);
  const [message, setMessage] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const { isMounted } = useLatestGuard();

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
    <div class="modal-bg" onClick={onClose}>
      <div class="modal" role="dialog" aria-modal="true" onClick={(e) => e.stopPropagation()}>
        <b>{t('swap.proposeTitle')}</b>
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
        {error && <div class="err">{error}</div>}
        <div class="modal-actions">
          <button type="button" class="ghost" onClick={onClose}>
            {t('swap.cancel')}
          </button>
          <button type="button" class="swap-send" disabled={busy} onClick={send}>
            {busy ? '…' : t('swap.propose')}
          </button>
        </div>
      </div>
    </div>
  );
}
