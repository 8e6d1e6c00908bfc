import { MemberAvatar } from '../common/MemberAvatar';
import { Icon } from '../common/icons';
import { useI18n } from '../i18n';
import { kickLine, type MemberView } from './records';
import { TrustBar } from './TrustBar';

/** Avatar, name and, with a slug, the Kick line: the head of a member's card and of the dialog. */
export function MemberIdentity({ member }: { member: MemberView }) {
  return (
    <>
      <MemberAvatar name={member.name} avatar={member.avatar} />
      <div class="swap-card-id">
        <span class="swap-name" title={member.name}>
          {member.name}
        </span>
        {member.slug && <div class="muted small">{kickLine(member.slug)}</div>}
      </div>
    </>
  );
}

/** One member open to swaps, with the button that opens the propose dialog. */
export function MemberCard({ member, onPropose }: { member: MemberView; onPropose?: () => void }) {
  const { t, lang } = useI18n();
  return (
    <div class="card swap-card">
      <div class="swap-card-head">
        <MemberIdentity member={member} />
        <div class="swap-qty">
          <b>{member.quantity}</b>
          <div class="muted small">{t('swap.subs')}</div>
        </div>
      </div>
      <TrustBar value={member.trust} />
      {member.message && <p class="swap-msg">“{member.message}”</p>}
      <div class="muted small">
        {member.completed} {t('swap.completedCount')}
      </div>
      {/* A member without an identity cannot be named in a proposal. */}
      {onPropose && (
        <button
          type="button"
          class="btn-ico"
          key={lang}
          aria-label={`${t('swap.propose')}: ${member.name}`}
          onClick={onPropose}
        >
          <Icon name="swap" size={16} /> {t('swap.propose')}
        </button>
      )}
    </div>
  );
}
