import { useEffect, useRef } from 'preact/hooks';
import { Announcer, SERVER_LANG } from '../common/Announcer';
import { CardHead } from '../common/CardHead';
import { Icon } from '../common/icons';
import { LoadingLine } from '../common/LoadingLine';
import { KICK_ORIGIN } from '../config';
import { useI18n } from '../i18n';
import type { KickAccountView } from '../common/kickStatus';
import { channelUrl, kickHostName, slugPlaceholder } from './kickAccount';
import { useKickLink } from './useKickLink';

/** Links the member's Kick account; lives in the lives pane from sign-in to sign-out. */
export function KickCard({ token }: { token: string }) {
  const { t, lang } = useI18n();
  const { status, error, awaiting, connect, disconnect } = useKickLink(token);
  const connected = status?.connected === true;
  const card = useRef<HTMLElement>(null);
  const mainControl = useRef<HTMLButtonElement>(null);
  useFocusFollowsState(status === null ? null : connected, card, mainControl);

  let body;
  if (!status && !error) {
    body = <LoadingLine text={t('common.loading')} />;
  } else if (connected) {
    body = (
      <>
        {/* A linked status without an account record has no channel to show. */}
        {status.account && <ChannelLink account={status.account} />}
        <p class="muted small">{t('kick.connectedHint')}</p>
        <button type="button" class="ghost" key={lang} ref={mainControl} onClick={disconnect}>
          {t('kick.disconnect')}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p class="muted small">{t('kick.connectHint')}</p>
        {/* The sign-in window is open: the outcome shows here once Kick has answered. */}
        {awaiting && <p class="muted small kick-waiting">{t('kick.waiting')}</p>}
        {status?.oauthConfigured === false && <p class="muted small kick-warn">{t('kick.notConfigured')}</p>}
        <button
          type="button"
          class="btn-kick"
          key={lang}
          ref={mainControl}
          disabled={status?.oauthConfigured !== true}
          onClick={connect}
        >
          <Icon name="bolt" /> {t('kick.connect')}
        </button>
      </>
    );
  }

  return (
    <section ref={card} class={connected ? 'card feature-card kick-card is-on' : 'card feature-card kick-card'}>
      <CardHead
        icon="screen"
        badge="kick"
        title={t('kick.title')}
        status={{ on: connected, text: t(connected ? 'kick.connected' : 'kick.notConnected') }}
      />
      {body}
      <Announcer
        kind="alert"
        class="live-msgs"
        as="p"
        messageClass="muted small kick-error"
        message={error}
        lang={SERVER_LANG}
      />
    </section>
  );
}

/**
 * When the card turns linked or unlinked its button is replaced; focus that was on the old one
 * (now lost to the page) or elsewhere in the card goes to the new one. The first status sets
 * nothing: the card's appearing takes no focus.
 */
function useFocusFollowsState(
  linked: boolean | null,
  card: { current: HTMLElement | null },
  control: { current: HTMLElement | null },
) {
  const before = useRef<boolean | null>(null);
  useEffect(() => {
    const was = before.current;
    before.current = linked;
    if (was === null || linked === null || was === linked) return;
    const active = document.activeElement;
    if (!active || active === document.body || card.current?.contains(active)) control.current?.focus();
  }, [linked]);
}

function ChannelLink({ account }: { account: KickAccountView }) {
  return (
    <a
      class="kick-channel"
      href={channelUrl(KICK_ORIGIN, account.slug)}
      target="_blank"
      rel="noreferrer noopener"
      referrerpolicy="no-referrer"
    >
      {account.avatar ? (
        <img class="avatar-img" src={account.avatar} alt="" referrerpolicy="no-referrer" />
      ) : (
        <span class="avatar-fallback">{slugPlaceholder(account.slug)}</span>
      )}
      <div class="kick-channel-id">
        <b>@{account.slug}</b>
        <div class="muted small">
          {kickHostName(KICK_ORIGIN)}/{account.slug} <Icon name="link" size={12} />
        </div>
      </div>
    </a>
  );
}
