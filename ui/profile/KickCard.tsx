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
  const { t } = useI18n();
  const { status, error, connect, disconnect } = useKickLink(token);
  const connected = status?.connected === true;

  let body;
  if (!status && !error) {
    body = <LoadingLine text={t('common.loading')} />;
  } else if (connected) {
    body = (
      <>
        {/* A linked status without an account record has no channel to show. */}
        {status.account && <ChannelLink account={status.account} />}
        <p class="muted small">{t('kick.connectedHint')}</p>
        <button type="button" class="ghost" onClick={disconnect}>
          {t('kick.disconnect')}
        </button>
      </>
    );
  } else {
    body = (
      <>
        <p class="muted small">{t('kick.connectHint')}</p>
        {status?.oauthConfigured === false && <p class="muted small kick-warn">{t('kick.notConfigured')}</p>}
        <button type="button" class="btn-kick" disabled={status?.oauthConfigured !== true} onClick={connect}>
          <Icon name="bolt" /> {t('kick.connect')}
        </button>
      </>
    );
  }

  return (
    <section class={connected ? 'card feature-card kick-card is-on' : 'card feature-card kick-card'}>
      <CardHead
        icon="screen"
        badge="kick"
        title={t('kick.title')}
        status={{ on: connected, text: t(connected ? 'kick.connected' : 'kick.notConnected') }}
      />
      {body}
      {error && (
        <p class="muted small kick-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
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
      <span class="kick-channel-id">
        <b>@{account.slug}</b>
        <span class="muted small">
          {kickHostName(KICK_ORIGIN)}/{account.slug} <Icon name="link" size={12} />
        </span>
      </span>
    </a>
  );
}
