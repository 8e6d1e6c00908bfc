import type { JSX } from 'preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { listAvailableMembers } from '../api/swaps';
import type { MemberId, SortKey } from '../api/types';
import { Announcer } from '../common/Announcer';
import { EmptyBox } from '../common/EmptyBox';
import { Spinner } from '../common/Spinner';
import { useLatestGuard } from '../common/hooks/useLatestGuard';
import { Icon } from '../common/icons';
import { LoadingLine } from '../common/LoadingLine';
import { useI18n } from '../i18n';
import { MemberCard } from './MemberCard';
import { ProposeDialog } from './ProposeDialog';
import { cardKeys, entriesOf, memberView, type MemberView } from './records';

type Target = MemberView & { id: MemberId };

/**
 * The members open to swaps. Every change of the search text or the sort sends its own request
 * at once; only the answer to the latest one is shown, so answers arriving out of order never
 * leave an older list on screen. Failures are silent and keep the list shown.
 */
export function BrowseList({ token }: { token: string }) {
  const { t, lang } = useI18n();
  const [members, setMembers] = useState<MemberView[]>([]);
  const [loading, setLoading] = useState(true);
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<SortKey>('recent');
  const [target, setTarget] = useState<Target | null>(null);
  const latest = useLatestGuard();

  // Sent from the change itself, not from a redraw, so that no change can go unrequested.
  const load = (q: string, s: SortKey) => {
    const ticket = latest.begin();
    setLoading(true);
    listAvailableMembers(token, q, s).then(
      (answer) => {
        if (!latest.isCurrent(ticket)) return;
        // An answer that holds no list counts as a failure.
        const entries = entriesOf((answer as { items?: unknown } | null)?.items);
        if (entries) setMembers(entries.map(memberView));
        setLoading(false);
      },
      () => latest.isCurrent(ticket) && setLoading(false),
    );
  };

  // At mount, not after the first frame: a search typed before then must stay the latest request.
  useLayoutEffect(() => load('', 'recent'), []);

  // The inputs of the latest request, current even before the view redraws.
  const inputs = useRef({ q: '', s: 'recent' as SortKey });
  const search = (q: string) => {
    inputs.current.q = q;
    setQuery(q);
    load(q, inputs.current.s);
  };
  const choose = (s: SortKey) => {
    inputs.current.s = s;
    setSort(s);
    load(inputs.current.q, s);
  };

  const keys = useMemo(() => cardKeys(members.map((m) => m.id)), [members]);

  let body: JSX.Element;
  if (members.length === 0)
    body = loading ? (
      <LoadingLine text={t('common.loading')} />
    ) : (
      <EmptyBox text={t(query === '' ? 'swap.noneAvailable' : 'swap.noMatch')} />
    );
  else
    body = (
      <div class="swap-grid" aria-busy={loading}>
        {members.map((member, i) => {
          const id = member.id;
          return (
            <MemberCard
              key={keys[i]}
              member={member}
              onPropose={id === null ? undefined : () => setTarget({ ...member, id })}
            />
          );
        })}
      </div>
    );

  return (
    <div class="browse">
      {/* Made anew in each language: WebKitGTK tells no one of a name that changes in place. */}
      <div class="browse-bar" key={lang}>
        <div class="search-wrap">
          <Icon name="search" size={16} />
          <input
            class="search"
            type="text"
            value={query}
            placeholder={t('swap.search')}
            aria-label={t('swap.search')}
            onInput={(e) => search(e.currentTarget.value)}
          />
        </div>
        <select
          value={sort}
          aria-label={t('swap.sortBy')}
          onChange={(e) => choose(e.currentTarget.value === 'qty' ? 'qty' : 'recent')}
        >
          <option value="recent">{t('swap.sortRecent')}</option>
          <option value="qty">{t('swap.sortQty')}</option>
        </select>
      </div>
      {/* A search under way over a list already shown; the first load shows the loading line. */}
      <Announcer
        kind="status"
        class="live-msgs browse-busy"
        messageClass="muted small"
        message={loading && members.length > 0 ? t('swap.searching') : ''}
      >
        <Spinner size={14} /> {t('swap.searching')}
      </Announcer>
      {body}
      {target && <ProposeDialog token={token} target={target} onClose={() => setTarget(null)} />}
    </div>
  );
}
