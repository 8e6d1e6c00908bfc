import { actOnSwap } from '../api/swaps';
import type { MemberId } from '../api/types';
import { MemberAvatar } from '../common/MemberAvatar';
import { Icon } from '../common/icons';
import { useI18n } from '../i18n';
import type { SwapView } from './records';
import { swapActions } from './swapActions';

/**
 * One of the member's swaps: the other member, the status and the actions open to this member.
 * An action is sent and nothing else: the card changes only when the Swap feed says so.
 */
export function SwapCard({ token, swap }: { token: string; swap: SwapView }) {
  const { t, lang } = useI18n();
  const id = swap.id;
  const act = (id: MemberId, action: Parameters<typeof actOnSwap>[2]) => {
    actOnSwap(token, id, action).then(
      () => {},
      () => {},
    );
  };
  // A swap without an identity cannot be named in an action's path.
  const buttons = id === null ? [] : swapActions(swap);

  return (
    <div class="card swap-card">
      <div class="swap-card-head">
        <MemberAvatar name={swap.otherName} avatar={swap.otherAvatar} />
        <div class="swap-card-id">
          <span class="swap-name" title={swap.otherName}>
            {swap.otherName}
          </span>
          <div class="muted small">
            {t(swap.role === 'requester' ? 'swap.youAsked' : 'swap.askedYou')} · {swap.quantity} {t('swap.subs')}
          </div>
        </div>
        <div class={`badge st-${swap.status}`}>{t(`swap.status.${swap.status}`)}</div>
      </div>
      {swap.message && <p class="swap-msg">“{swap.message}”</p>}
      {swap.status === 'accepted' && (
        <div class="muted small">
          {t(swap.iConfirmed ? 'swap.youConfirmed' : 'swap.confirmHint')}
          {swap.otherConfirmed && ` · ${t('swap.otherConfirmed')}`}
        </div>
      )}
      <div class="swap-actions" key={lang}>
        {buttons.map((b) => (
          <button
            key={b.action}
            type="button"
            class={b.classes || undefined}
            data-action={b.action}
            onClick={() => id !== null && act(id, b.action)}
          >
            {b.icon ? (
              <>
                <Icon name={b.icon} size={15} /> {t(b.label)}
              </>
            ) : (
              t(b.label)
            )}
          </button>
        ))}
      </div>
    </div>
  );
}
