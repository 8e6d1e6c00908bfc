import { act, fireEvent } from '@testing-library/preact';
import { render as preactRender } from 'preact';
import { describe, expect, it, vi } from 'vitest';
import { listAvailableMembers, proposeSwap } from '../api/swaps';
import type { AvailableMember, AvailableMembersAnswer } from '../api/types';
import { I18nProvider } from '../i18n';
import { BrowseList } from './BrowseList';
import { deferred, renderEn, settle, t, type AnswerLater, withBoardTestPage } from './testSupport';

vi.mock('../api/swaps', () => ({ listAvailableMembers: vi.fn(), proposeSwap: vi.fn() }));

withBoardTestPage();

const member = (userId: number, name: string, extra: Partial<AvailableMember> = {}): AvailableMember => ({
  userId,
  name,
  quantity: 2,
  trust: 90,
  completed: 4,
  ...extra,
});
const answer = (...items: AvailableMember[]): AvailableMembersAnswer => ({ items });

/** Every list request held until the test answers it. */
function holdRequests() {
  const requests: { q: string; sort: string; answer: AnswerLater<AvailableMembersAnswer> }[] = [];
  vi.mocked(listAvailableMembers).mockImplementation((_token, q = '', sort = 'recent') => {
    const d = deferred<AvailableMembersAnswer>();
    requests.push({ q, sort, answer: d });
    return d.promise;
  });
  return requests;
}

function mountBrowse() {
  const r = renderEn(<BrowseList token="tok" />);
  const names = () => r.all('.swap-name').map((n) => n.textContent);
  const search = (value: string) => fireEvent.input(r.q('input.search')!, { target: { value } });
  return { ...r, names, search };
}

describe('browse list', () => {
  it('asks at once for an empty search sorted by recency, showing the loading line, then the cards', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    expect(requests.map((r) => [r.q, r.sort])).toEqual([['', 'recent']]);
    expect(listAvailableMembers).toHaveBeenCalledWith('tok', '', 'recent');
    expect(b.q('.loading-center')!.textContent).toContain(t('common.loading'));
    await requests[0]!.answer.resolve(answer(member(1, 'Ana Ribeiro'), member(2, 'Bruno Costa')));
    expect(b.q('.loading-center')).toBeNull();
    expect(b.names()).toEqual(['Ana Ribeiro', 'Bruno Costa']);
  });

  it('shows the empty box when nobody is available, or when the first request fails; a search that finds nobody says so', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    await requests[0]!.answer.reject(new Error('HTTP 500'));
    expect(b.q('.mv-empty')!.textContent).toBe(t('swap.noneAvailable'));
    b.search('x');
    await requests[1]!.answer.resolve(answer());
    expect(b.q('.mv-empty')!.textContent).toBe(t('swap.noMatch'));
    b.search('');
    await requests[2]!.answer.resolve(answer());
    expect(b.q('.mv-empty')!.textContent).toBe(t('swap.noneAvailable'));
  });

  it('says a search is running while the list shown is an older one', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    const busy = () => b.q('.browse-busy')!.textContent;
    expect(busy()).toBe('');
    await requests[0]!.answer.resolve(answer(member(1, 'Ana Ribeiro')));
    b.search('bru');
    expect(busy()).toBe(` ${t('swap.searching')}`);
    expect(b.q('.swap-grid')!.getAttribute('aria-busy')).toBe('true');
    await requests[1]!.answer.resolve(answer(member(2, 'Bruno Costa')));
    expect(busy()).toBe('');
  });

  it('sends one request per keystroke and per sort change, with no delay', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    b.search('a');
    b.search('an');
    b.search('ana');
    fireEvent.change(b.q('select')!, { target: { value: 'qty' } });
    b.search('ana ');
    expect(requests.map((r) => [r.q, r.sort])).toEqual([
      ['', 'recent'],
      ['a', 'recent'],
      ['an', 'recent'],
      ['ana', 'recent'],
      ['ana', 'qty'],
      ['ana ', 'qty'],
    ]);
  });

  it('keeps a search typed as the list opens as the latest request', async () => {
    const requests = holdRequests();
    // Mounted without act, as a browser does: effects wait for the next frame, and the field
    // can take input before them.
    const host = document.body.appendChild(document.createElement('div'));
    preactRender(
      <I18nProvider>
        <BrowseList token="tok" />
      </I18nProvider>,
      host,
    );
    try {
      fireEvent.input(host.querySelector('input.search')!, { target: { value: 'tess' } });
      // Longer than Preact's 100 ms fallback for effects waiting on a frame.
      await act(() => new Promise((r) => setTimeout(r, 150)));
      expect(requests.map((r) => r.q)).toEqual(['', 'tess']);
      await requests[1]!.answer.resolve(answer(member(1, 'Tess')));
      await requests[0]!.answer.resolve(answer(member(1, 'Tess'), member(2, 'Bruno Costa')));
      expect([...host.querySelectorAll('.swap-name')].map((n) => n.textContent)).toEqual(['Tess']);
    } finally {
      preactRender(null, host);
      host.remove();
    }
  });

  it('ends with the answer to the latest search, whatever order the answers arrive in', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    b.search('a');
    b.search('ab');
    const [first, forA, forAb] = requests.map((r) => r.answer);
    await forAb!.resolve(answer(member(3, 'Abel')));
    expect(b.names()).toEqual(['Abel']);
    await forA!.resolve(answer(member(1, 'Ana'), member(3, 'Abel')));
    await first!.resolve(answer(member(1, 'Ana'), member(2, 'Bruno'), member(3, 'Abel')));
    expect(b.names()).toEqual(['Abel']);

    // Older answers that come first are not the end of it either.
    b.search('b');
    fireEvent.change(b.q('select')!, { target: { value: 'qty' } });
    const [, , , forB, forBQty] = requests.map((r) => r.answer);
    await forB!.resolve(answer(member(2, 'Bruno')));
    await forBQty!.resolve(answer(member(5, 'Bia'), member(2, 'Bruno')));
    expect(b.names()).toEqual(['Bia', 'Bruno']);
  });

  it('keeps the cards through a reload, a failure and an answer that holds no list', async () => {
    const requests = holdRequests();
    const b = mountBrowse();
    await requests[0]!.answer.resolve(answer(member(1, 'Ana')));
    b.search('z');
    expect(b.names()).toEqual(['Ana']);
    expect(b.q('.loading-center')).toBeNull();
    await requests[1]!.answer.reject(new Error('HTTP 502'));
    b.search('zz');
    await requests[2]!.answer.resolve({ items: 'nope' } as unknown as AvailableMembersAnswer);
    b.search('zzz');
    await requests[3]!.answer.resolve({} as AvailableMembersAnswer);
    b.search('zzzz');
    await requests[4]!.answer.resolve(null as unknown as AvailableMembersAnswer);
    expect(b.names()).toEqual(['Ana']);
  });

  it('draws a member card: avatar, Kick line, quantity, trust, quoted message, completed count', async () => {
    vi.mocked(listAvailableMembers).mockResolvedValue(
      answer(
        member(1, 'Ana Maria Ribeiro', {
          slug: 'anaplays',
          quantity: 3,
          trust: 80,
          message: 'Sub por sub',
          completed: 7,
        }),
        member(2, 'Eva', { avatar: 'https://kick.test/eva.png', trust: 49, message: '' }),
      ),
    );
    const b = mountBrowse();
    await settle();
    const [ana, eva] = b.all('.swap-card');
    expect(ana!.querySelector('.avatar-fallback')!.textContent).toBe('AM');
    expect(ana!.querySelector('.swap-card-id .muted')!.textContent).toBe('localhost/anaplays');
    expect(ana!.querySelector('.swap-qty')!.textContent).toBe(`3${t('swap.subs')}`);
    expect(ana!.querySelector<HTMLElement>('.trust-val')!.style.color).toBe('#6ee7b7');
    expect(ana!.querySelector<HTMLElement>('.trust-bar > div')!.style.width).toBe('80%');
    expect(ana!.querySelector('.swap-msg')!.textContent).toBe('“Sub por sub”');
    expect(ana!.textContent).toContain(`7 ${t('swap.completedCount')}`);
    expect(ana!.querySelector('button.btn-ico')!.textContent).toBe(` ${t('swap.propose')}`);

    expect(eva!.querySelector('img.avatar-img')!.getAttribute('src')).toBe('https://kick.test/eva.png');
    expect(eva!.querySelector('.swap-card-id .muted')).toBeNull();
    expect(eva!.querySelector('.swap-msg')).toBeNull();
    expect(eva!.querySelector<HTMLElement>('.trust-val')!.style.color).toBe('#f87171');
  });

  it('shows entries with missing or odd fields without failing', async () => {
    vi.mocked(listAvailableMembers).mockResolvedValue({
      items: [
        { name: 'No Id', trust: 'high' },
        { userId: 7, name: 'N'.repeat(500), trust: 250, message: 'm'.repeat(5000), quantity: null, completed: 'x' },
        { userId: 7, name: 'Same Id', trust: -3 },
        null,
        'text',
      ],
    } as unknown as AvailableMembersAnswer);
    const b = mountBrowse();
    await settle();
    const cards = b.all('.swap-card');
    expect(cards).toHaveLength(3);
    // Without an identity there is nobody to propose to.
    expect(cards[0]!.querySelector('button')).toBeNull();
    expect(cards[0]!.querySelector('.trust-val')!.textContent).toBe('0');
    expect(cards[1]!.querySelector('.trust-val')!.textContent).toBe('100');
    expect(cards[1]!.querySelector('.swap-msg')!.textContent).toHaveLength(5002);
    expect(cards[1]!.querySelector('.swap-qty b')!.textContent).toBe('');
    expect(cards[1]!.textContent).toContain(`0 ${t('swap.completedCount')}`);
    expect(cards[2]!.querySelector('.swap-name')!.textContent).toBe('Same Id');
  });
});

describe('propose dialog', () => {
  async function openDialog(target = member(4, 'Carla Mendes', { slug: 'carla_gg', quantity: 3, trust: 60 })) {
    vi.mocked(listAvailableMembers).mockResolvedValue(answer(target));
    const b = mountBrowse();
    await settle();
    fireEvent.click(b.q('.swap-card button')!);
    const field = (id: string) => b.q<HTMLInputElement>(`#swap-propose-${id}`)!;
    const send = () => b.q<HTMLButtonElement>('.modal-actions button:last-child')!;
    return { ...b, field, send };
  }

  it('opens on the member with their quantity, and proposes with the fields as they stand', async () => {
    const d = await openDialog();
    expect(d.q('.modal h2')!.textContent).toBe(t('swap.proposeTitle'));
    expect(d.q('.modal .swap-name')!.textContent).toBe('Carla Mendes');
    expect(d.q('.modal .swap-card-id .muted')!.textContent).toBe('localhost/carla_gg');
    expect(d.q('.modal .trust-val')!.textContent).toBe('60');
    expect(d.q('.modal .swap-warn')!.textContent).toBe(`⚠ ${t('swap.arrangeFirst')}`);
    expect(d.field('quantity').value).toBe('3');
    expect(d.field('message').value).toBe('');

    const answer = deferred<void>();
    vi.mocked(proposeSwap).mockReturnValue(answer.promise);
    fireEvent.input(d.field('quantity'), { target: { value: '' } });
    fireEvent.input(d.field('message'), { target: { value: 'Combinado no chat' } });
    fireEvent.click(d.send());
    expect(proposeSwap).toHaveBeenCalledWith('tok', { targetId: 4, quantity: 0, message: 'Combinado no chat' });
    expect(d.send().disabled).toBe(true);
    expect(d.send().textContent).toBe('…');

    await answer.resolve();
    expect(d.q('.modal-bg')).toBeNull();
    // The list is not reloaded after a proposal.
    expect(listAvailableMembers).toHaveBeenCalledTimes(1);
  });

  it('names the member on each Propose button and in the dialog; sending is the form’s submit, so Enter sends', async () => {
    const d = await openDialog();
    expect(d.q('.swap-card button')!.getAttribute('aria-label')).toBe(`${t('swap.propose')}: Carla Mendes`);
    const dialog = d.q('dialog')!;
    const described = dialog
      .getAttribute('aria-describedby')!
      .split(' ')
      .map((id) => d.q(`#${id}`)!.textContent);
    expect(described[0]).toContain('Carla Mendes');
    expect(described[1]).toContain(t('swap.arrangeFirst'));
    expect(d.q('label[for=swap-propose-quantity] [aria-hidden=true]')!.textContent).toBe('*');
    vi.mocked(proposeSwap).mockReturnValue(new Promise(() => {}));
    fireEvent.submit(d.field('quantity').form!);
    fireEvent.submit(d.field('quantity').form!);
    expect(proposeSwap).toHaveBeenCalledTimes(1);
    // Busy, it shows "…" and keeps its name.
    expect(d.send().getAttribute('aria-label')).toBe(t('swap.propose'));
  });

  it('shows the server’s refusal as it stands, keeps the fields, and clears it at the next send', async () => {
    const d = await openDialog();
    vi.mocked(proposeSwap).mockRejectedValueOnce(new Error('este membro não está aberto a trocas'));
    fireEvent.input(d.field('message'), { target: { value: 'oi' } });
    fireEvent.click(d.send());
    await settle();
    expect(d.q('.modal .err')!.textContent).toBe('este membro não está aberto a trocas');
    expect(d.field('message').value).toBe('oi');
    expect(d.send().disabled).toBe(false);
    expect(d.send().textContent).toBe(t('swap.propose'));

    vi.mocked(proposeSwap).mockReturnValue(new Promise(() => {}));
    fireEvent.click(d.send());
    expect(d.q('.modal .err')).toBeNull();
  });

  it('closes on the backdrop and on cancel, not on clicks inside, and starts afresh when reopened', async () => {
    const d = await openDialog();
    fireEvent.click(d.q('.modal')!);
    fireEvent.click(d.q('.modal .swap-warn')!);
    expect(d.q('.modal-bg')).not.toBeNull();
    fireEvent.click(d.q('.modal-bg')!);
    expect(d.q('.modal-bg')).toBeNull();

    fireEvent.click(d.q('.swap-card button')!);
    fireEvent.input(d.field('message'), { target: { value: 'draft' } });
    fireEvent.click(d.button(t('swap.cancel'))!);
    expect(d.q('.modal-bg')).toBeNull();
    fireEvent.click(d.q('.swap-card button')!);
    expect(d.field('message').value).toBe('');
    expect(d.field('quantity').value).toBe('3');
    expect(proposeSwap).not.toHaveBeenCalled();
  });

  it('limits the message to 280 characters', async () => {
    const d = await openDialog();
    fireEvent.input(d.field('message'), { target: { value: 'p'.repeat(400) } });
    expect(d.field('message').value).toBe('p'.repeat(280));
    expect(d.field('message').maxLength).toBe(280);
  });
});

describe('propose dialog focus', () => {
  // Opened from its member's button, focused first, as a keyboard member would.
  async function openFromButton() {
    vi.mocked(listAvailableMembers).mockResolvedValue(answer(member(4, 'Carla Mendes'), member(5, 'Diego Souza')));
    const b = mountBrowse();
    await settle();
    const opener = b.all<HTMLButtonElement>('.swap-card button')[1]!;
    opener.focus();
    fireEvent.click(opener);
    const dialog = b.q<HTMLDialogElement>('dialog.modal-bg')!;
    const stops = () => [...dialog.querySelectorAll<HTMLElement>('input, button')];
    const key = (key: string, shiftKey = false) =>
      fireEvent.keyDown(document.activeElement!, { key, shiftKey, bubbles: true, cancelable: true });
    return { ...b, opener, dialog, stops, key };
  }
  type Opened = Awaited<ReturnType<typeof openFromButton>>;

  it('opens as a modal dialog named by its title, with focus on its first field', async () => {
    const d = await openFromButton();
    expect(d.dialog.open).toBe(true);
    const title = document.getElementById(d.dialog.getAttribute('aria-labelledby')!);
    expect(title!.textContent).toBe(t('swap.proposeTitle'));
    expect(document.activeElement).toBe(d.q('#swap-propose-quantity'));
  });

  it.each([
    ['Escape', (d: Opened) => d.key('Escape')],
    ['the engine’s close request', (d: Opened) => fireEvent(d.dialog, new Event('cancel', { cancelable: true }))],
    ['Cancel', (d: Opened) => fireEvent.click(d.button(t('swap.cancel'))!)],
    ['a click outside the box', (d: Opened) => fireEvent.click(d.dialog)],
  ])('closes on %s and gives focus back to the button that opened it', async (_how, close) => {
    const d = await openFromButton();
    close(d);
    expect(d.q('dialog')).toBeNull();
    expect(document.activeElement).toBe(d.opener);
  });

  it('gives focus back to its button after a proposal is sent', async () => {
    const d = await openFromButton();
    const sent = deferred<void>();
    vi.mocked(proposeSwap).mockReturnValue(sent.promise);
    fireEvent.click(d.q('.swap-send')!);
    await sent.resolve();
    expect(d.q('dialog')).toBeNull();
    expect(document.activeElement).toBe(d.opener);
  });

  it('keeps Tab and Shift+Tab going round inside', async () => {
    const d = await openFromButton();
    const stops = d.stops();
    expect(stops.map((s) => s.id || s.textContent)).toEqual([
      'swap-propose-quantity',
      'swap-propose-message',
      t('swap.cancel'),
      t('swap.propose'),
    ]);
    // Between the ends the engine moves focus itself; at the ends it goes round.
    stops.at(-1)!.focus();
    d.key('Tab');
    expect(document.activeElement).toBe(stops[0]);
    d.key('Tab', true);
    expect(document.activeElement).toBe(stops.at(-1));
    // An engine that moves past an end onto the dialog itself: focus goes round from there.
    stops[0]!.focus();
    d.dialog.focus();
    expect(document.activeElement).toBe(stops.at(-1));
    d.dialog.focus();
    expect(document.activeElement).toBe(stops[0]);
    // Focus that somehow left the dialog comes back in at the first stop.
    d.opener.focus();
    fireEvent.keyDown(d.dialog, { key: 'Tab', bubbles: true, cancelable: true });
    expect(document.activeElement).toBe(stops[0]);
  });
});
