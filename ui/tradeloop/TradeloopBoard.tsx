import type { ComponentChildren, JSX } from 'preact';
import { useState } from 'preact/hooks';
import { useSwapFeed } from '../api/useSwapFeed';
import { Icon } from '../common/icons';
import { useI18n } from '../i18n';
import { AvailabilityCard } from './AvailabilityCard';
import { BrowseList } from './BrowseList';
import { SwapList } from './SwapList';

export type BoardTab = 'browse' | 'active' | 'history' | 'disputes';

const TABS: BoardTab[] = ['browse', 'active', 'history', 'disputes'];

/**
 * The Tradeloop board. It is created with the main frame at sign-in and lives until sign-out,
 * so the Swap feed, the availability card and the first browse list start at once, and the
 * chosen tab survives switching the frame's tabs. Changing the board's tab discards the
 * previous tab's content (the browse list with its search and any open dialog).
 */
export function TradeloopBoard({ token }: { token: string }) {
  const { t, lang } = useI18n();
  const lists = useSwapFeed(token);
  const [tab, setTab] = useState<BoardTab>('browse');

  const pill = (which: BoardTab): ComponentChildren => {
    if (which === 'active' && lists.active.length > 0)
      return (
        <>
          {' '}
          <span class="pill">{lists.active.length}</span>
        </>
      );
    if (which === 'disputes' && lists.disputes.length > 0)
      return (
        <>
          {' '}
          <span class="pill warn">{lists.disputes.length}</span>
        </>
      );
    return null;
  };

  // Arrow keys, Home and End move between the tabs and choose them; Tab leaves the row for the
  // chosen tab's panel.
  const onTabKey = (event: JSX.TargetedKeyboardEvent<HTMLElement>) => {
    const at = TABS.indexOf(tab);
    const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: TABS.length - 1 }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    const chosen = TABS[(next + TABS.length) % TABS.length];
    setTab(chosen);
    event.currentTarget.querySelector<HTMLElement>(`[data-tab=${chosen}]`)?.focus();
  };

  let content: ComponentChildren;
  if (tab === 'browse') content = <BrowseList token={token} />;
  else {
    const empty = ({ active: 'swap.noActive', history: 'swap.noHistory', disputes: 'swap.noDisputes' } as const)[tab];
    // Keyed by tab: a list's cards are never carried over into another list.
    content = <SwapList key={tab} token={token} records={lists[tab]} emptyText={t(empty)} />;
  }

  return (
    <div class="swap">
      <div class="swap-warn">
        <Icon name="warning" size={18} />
        <p>{t('swap.disclaimer')}</p>
      </div>
      <div class="swap-layout">
        <AvailabilityCard token={token} />
        <div class="swap-main">
          {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
          <div class="tabs" role="tablist" key={lang} aria-label={t('nav.swap')} onKeyDown={onTabKey}>
            {TABS.map((which) => (
              <button
                key={which}
                type="button"
                role="tab"
                id={`swap-tab-${which}`}
                aria-selected={tab === which}
                aria-controls="swap-tabpanel"
                tabIndex={tab === which ? 0 : -1}
                class={tab === which ? 'on' : undefined}
                data-tab={which}
                onClick={() => setTab(which)}
              >
                {t(`swap.tab.${which}`)}
                {pill(which)}
              </button>
            ))}
          </div>
          <div id="swap-tabpanel" role="tabpanel" aria-labelledby={`swap-tab-${tab}`}>
            {content}
          </div>
        </div>
      </div>
    </div>
  );
}
