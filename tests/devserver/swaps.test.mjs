// The swap state machine over HTTP: proposals, every status × role × action, the swap feed.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startDevserver } from '../support/devserver.mjs';
import { call, feedUrl, newMember, openFeed } from './client.mjs';

let server;
before(async () => {
  server = await startDevserver();
});
after(async () => server?.stop());

const club = (...a) => call(server.clubUrl, ...a);

async function openTo(member, { autoAccept = false, quantity = 2 } = {}) {
  const r = await club('PUT', '/api/swaps/profile', {
    token: member.token,
    body: { available: true, quantity, autoAccept, message: '' },
  });
  assert.equal(r.status, 200, r.text);
}

async function userIdOf(viewer, member) {
  const r = await club('GET', `/api/swaps/available?q=${encodeURIComponent(member.name)}&sort=recent`, {
    token: viewer.token,
  });
  return r.json.items.find((i) => i.name === member.name).userId;
}

async function swapsOf(member) {
  const feed = await openFeed(feedUrl(server, 'swaps', member.token));
  const lists = await feed.next();
  feed.close();
  return lists;
}

const allSwaps = (lists) => [...lists.active, ...lists.history, ...lists.disputes];

// A fresh requester/target pair with one swap brought to `state` through allowed actions.
async function pairIn(state) {
  const requester = await newMember(server, 'Req');
  const target = await newMember(server, 'Tgt');
  await openTo(target);
  const targetId = await userIdOf(requester, target);
  const proposed = await club('POST', '/api/swaps', {
    token: requester.token,
    body: { targetId, quantity: 2, message: 'oi' },
  });
  assert.equal(proposed.status, 201, proposed.text);
  const id = allSwaps(await swapsOf(requester))[0].id;
  const act = async (who, action) => {
    const r = await club('POST', `/api/swaps/${id}/${action}`, {
      token: who.token,
      body: {},
    });
    assert.equal(r.status, 200, `${action}: ${r.text}`);
  };
  const steps = {
    pending: [],
    accepted: [[target, 'accept']],
    'accepted, requester confirmed': [
      [target, 'accept'],
      [requester, 'confirm'],
    ],
    completed: [
      [target, 'accept'],
      [requester, 'confirm'],
      [target, 'confirm'],
    ],
    declined: [[target, 'decline']],
    cancelled: [[requester, 'cancel']],
    disputed: [
      [target, 'accept'],
      [target, 'dispute'],
    ],
  }[state];
  for (const [who, action] of steps) await act(who, action);
  return { requester, target, id };
}

describe('swap transitions', () => {
  // [status, acting role, action, resulting status or null when refused with 409]
  const table = [
    ['pending', 'target', 'accept', 'accepted'],
    ['pending', 'target', 'decline', 'declined'],
    ['pending', 'requester', 'cancel', 'cancelled'],
    ['pending', 'requester', 'accept', null],
    ['pending', 'requester', 'decline', null],
    ['pending', 'target', 'cancel', null],
    ['pending', 'requester', 'confirm', null],
    ['pending', 'target', 'dispute', null],
    ['accepted', 'requester', 'cancel', 'cancelled'],
    ['accepted', 'target', 'cancel', 'cancelled'],
    ['accepted', 'requester', 'dispute', 'disputed'],
    ['accepted', 'target', 'dispute', 'disputed'],
    ['accepted', 'requester', 'confirm', 'accepted'],
    ['accepted', 'target', 'accept', null],
    ['accepted', 'target', 'decline', null],
    ['accepted, requester confirmed', 'requester', 'confirm', null],
    ['accepted, requester confirmed', 'target', 'confirm', 'completed'],
    ['completed', 'requester', 'dispute', null],
    ['declined', 'target', 'accept', null],
    ['cancelled', 'requester', 'cancel', null],
    ['disputed', 'target', 'confirm', null],
  ];
  for (const [state, role, action, next] of table) {
    test(`${state}: ${role} ${action} → ${next ?? 'refused'}`, async () => {
      const pair = await pairIn(state);
      const before = allSwaps(await swapsOf(pair.requester))[0];
      const r = await club('POST', `/api/swaps/${pair.id}/${action}`, {
        token: pair[role].token,
        body: {},
      });
      const after = allSwaps(await swapsOf(pair.requester))[0];
      if (next === null) {
        assert.equal(r.status, 409, r.text);
        assert.ok(r.json.error);
        assert.deepEqual(after, before, 'a refused action changes nothing');
      } else {
        assert.equal(r.status, 200, r.text);
        assert.equal(after.status, next);
      }
    });
  }

  test('confirmations are reported from each side and the lists follow the status', async () => {
    const pair = await pairIn('accepted, requester confirmed');
    const mine = (await swapsOf(pair.requester)).active[0];
    const theirs = (await swapsOf(pair.target)).active[0];
    assert.deepEqual([mine.role, mine.iConfirmed, mine.otherConfirmed], ['requester', true, false]);
    assert.deepEqual([theirs.role, theirs.iConfirmed, theirs.otherConfirmed], ['target', false, true]);
    assert.equal(theirs.other.name, pair.requester.name);
    const done = await pairIn('completed');
    assert.equal((await swapsOf(done.target)).history[0].status, 'completed');
    const disputed = await pairIn('disputed');
    assert.equal((await swapsOf(disputed.requester)).disputes[0].status, 'disputed');
  });
});

describe('proposals', () => {
  test('a target with auto-accept gets the swap accepted at once', async () => {
    const a = await newMember(server);
    const b = await newMember(server);
    await openTo(b, { autoAccept: true });
    const r = await club('POST', '/api/swaps', {
      token: a.token,
      body: { targetId: await userIdOf(a, b), quantity: 1, message: '' },
    });
    assert.equal(r.status, 201);
    assert.equal((await swapsOf(a)).active[0].status, 'accepted');
  });

  test('refused proposals: oneself, not open to swaps, unknown, already under way', async () => {
    const a = await newMember(server);
    const b = await newMember(server);
    await openTo(a);
    await openTo(b);
    const aId = await userIdOf(b, a);
    const bId = await userIdOf(a, b);
    await club('PUT', '/api/swaps/profile', {
      token: a.token,
      body: { available: false, quantity: 1, autoAccept: false, message: '' },
    });
    const cases = [
      ['oneself', a, aId, 400],
      ['not open to swaps', b, aId, 409],
      ['unknown member', a, 999999, 404],
    ];
    for (const [why, who, targetId, status] of cases) {
      const r = await club('POST', '/api/swaps', {
        token: who.token,
        body: { targetId, quantity: 1, message: '' },
      });
      assert.equal(r.status, status, why);
      assert.ok(r.json.error, why);
    }
    assert.equal(
      (
        await club('POST', '/api/swaps', {
          token: a.token,
          body: { targetId: bId, quantity: 1, message: '' },
        })
      ).status,
      201,
    );
    const again = await club('POST', '/api/swaps', {
      token: a.token,
      body: { targetId: bId, quantity: 1, message: '' },
    });
    assert.equal(again.status, 409, 'one swap under way per pair');
    assert.equal(allSwaps(await swapsOf(a)).length, 1);
  });

  test("someone else's swap is not found, and the swap feed pushes each change", async () => {
    const pair = await pairIn('pending');
    const outsider = await newMember(server);
    const r = await club('POST', `/api/swaps/${pair.id}/accept`, {
      token: outsider.token,
      body: {},
    });
    assert.equal(r.status, 404);
    const feed = await openFeed(feedUrl(server, 'swaps', pair.requester.token));
    await feed.next((m) => m.active[0]?.status === 'pending');
    assert.equal(feed.retry, 1000);
    await club('POST', `/api/swaps/${pair.id}/accept`, {
      token: pair.target.token,
      body: {},
    });
    const pushed = await feed.next((m) => m.active[0]?.status === 'accepted');
    assert.equal(pushed.active[0].id, pair.id);
    feed.close();
  });

  test('trust and completed counts come from finished swaps', async () => {
    const pair = await pairIn('completed');
    const viewer = await newMember(server);
    await openTo(pair.target);
    const r = await club('GET', `/api/swaps/available?q=${encodeURIComponent(pair.target.name)}&sort=qty`, {
      token: viewer.token,
    });
    const item = r.json.items[0];
    assert.equal(item.completed, 1);
    assert.ok(item.trust > 50 && item.trust <= 100, `trust ${item.trust}`);
  });
});
