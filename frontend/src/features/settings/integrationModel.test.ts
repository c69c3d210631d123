import { describe, expect, it } from 'vitest';
import {
  checkOutcome,
  eventCaptionKey,
  managesIntegration,
  normalizeDocTypes,
  offersFix,
  pageCount,
  pauseText,
  periodDays,
  prettyJson,
  progressPercent,
  type ReconcileSummary,
} from '@/features/settings/integrationModel';

describe('the integration tab helpers', () => {
  it.each([
    ['older codes renamed, unknown dropped', ['income', 'sale_dispenser', 'barter', 'goods_receipt'], ['goods_receipt', 'fuel_sale']],
    ['the other older codes', ['contract_sale_dispenser', 'outcome'], ['contract_fuel_sale', 'goods_issue']],
    ['repeats removed', ['sale', 'sale', 'return'], ['sale', 'return']],
    ['nothing stored', null, []],
  ] as const)('document types: %s', (_name, stored, shown) => {
    expect(normalizeDocTypes(stored)).toEqual(shown);
  });

  it.each([
    [{ stage: 'ok', code: null, message: '' }, { ok: true, key: 'integration.check.ok' }],
    [{ stage: 'ping', code: 'network', message: 'refused' }, { ok: false, key: 'integration.check.network' }],
    [{ stage: 'login', code: 'server_error', message: 'HTTP 500: ' }, { ok: false, key: 'integration.check.server_error', values: { message: 'HTTP 500: ' } }],
    [{ stage: 'ping', code: 'incompatible', message: 'x' }, { ok: false, key: 'integration.check.incompatible' }],
    [{ stage: 'login', code: 'invalid_credentials', message: 'x' }, { ok: false, key: 'integration.check.invalid_credentials' }],
    [
      { stage: 'login', code: 'locked', message: 'HTTP 429: пользователь заблокирован до 12:30 ' },
      { ok: false, key: 'integration.check.locked_until', values: { until: '12:30' } },
    ],
    [{ stage: 'login', code: 'locked', message: 'пользователь заблокирован' }, { ok: false, key: 'integration.check.locked' }],
    [{ stage: 'login', code: 'forbidden', message: 'приём запрещён' }, { ok: false, text: 'приём запрещён' }],
    [{ stage: 'ping', code: 'not_found', message: '' }, { ok: false, key: 'integration.check.no_link' }],
  ])('check outcome of %j', (result, outcome) => {
    expect(checkOutcome(result)).toEqual(outcome);
  });

  it.each([
    [0, 1],
    [20, 1],
    [21, 2],
    [41, 3],
  ])('%i journal rows make %i pages', (total, pages) => {
    expect(pageCount(total)).toBe(pages);
  });

  const summary = (over: Partial<ReconcileSummary>): ReconcileSummary => ({
    matched: 0, missing: [], mismatch: [], extra: [], unknown_extra: [], enqueued: 0, unsupported: false, shifts_enqueued: 0, ...over,
  });
  it.each([
    ['one missing and one unknown extra', summary({ missing: ['m'], extra: ['u'], unknown_extra: ['u'] }), true],
    ['only unknown extras', summary({ extra: ['u'], unknown_extra: ['u'] }), false],
    ['already queued', summary({ missing: ['m'], enqueued: 1 }), false],
    ['all matched', summary({ matched: 4 }), false],
  ])('the fix is offered: %s', (_name, fresh, offered) => {
    expect(offersFix(fresh)).toBe(offered);
  });

  it('captions, pause texts, progress, JSON blocks and the period length', () => {
    expect(eventCaptionKey('shift.closed')).toBe('integration.event.shift_closed');
    expect(eventCaptionKey('custom.thing')).toBeNull();
    expect(pauseText('bad_request')).toEqual({ key: 'integration.pause.bad_request' });
    expect(pauseText('disk full')).toEqual({ key: 'integration.pause.other', values: { reason: 'disk full' } });
    const progress = { op: 'reconcile', done: 2, total: 3, matched: 0, missing: 0, mismatch: 0, extra: 0, enqueued: 0 };
    expect(progressPercent(progress)).toBe(66);
    expect(progressPercent({ ...progress, total: 0 })).toBe(0);
    expect(prettyJson('{"a":[1]}')).toBe('{\n  "a": [\n    1\n  ]\n}');
    expect(prettyJson('not json')).toBe('not json');
    expect(prettyJson(null)).toBe('—');
    expect(periodDays({ from: '2025-03-01', to: '2025-03-01' })).toBe(1);
    expect(periodDays({ from: '2025-02-27', to: '2025-03-02' })).toBe(4);
  });

  it.each([
    [['Administrator'], true],
    [['Seller', 'Manager'], true],
    [['Seller', 'Operator'], false],
    [null, false],
  ] as const)('roles %j see the integration tab: %s', (roles, shown) => {
    expect(managesIntegration(roles)).toBe(shown);
  });
});
