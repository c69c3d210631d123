import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  CardEntity, ContractEntity, DispenserEntity, DispenserFuelingState, FuelingOrderEntity, OrderEntity, ProtocolCapabilities,
} from '@/api/records';
import {
  activeOrderOf, cardTone, clearOffered, closeLockLeft, ERROR_CODES, fullTankClampKey, latestSalePrice, menuPourEntry,
  presetLimitNote, primaryAction, readoutOf, sankiVolumeCheck, settleRedrawIn, startFailureText,
} from '@/features/sales/salesModel';
import { budgetRemainder, cardSelection, checkDose, chooseContract, initialChoice, openContracts } from '@/features/sales/fuelCard';
import { followPumpNotices, followRefusedPresets, watchFullTankClamp } from '@/features/sales/salesEvents';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { dispatchEvent } from '@/events/dispatch';
import { useOrderStore } from '@/features/orders/orderStore';
import { useEvChargeStore, usePumpStore } from '@/features/sales/pumpStore';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, expectSends, failure } from '@/test/fakeTransport';
import { setToastSink, type ToastMessage } from '@/app/toast';

const kIdle: DispenserFuelingState = {
  nozzle_down: true, pause: false, start: false, card: false, kb_control: false, kb_preset: false, is_error: false, authorized: false,
};
const allCaps = (on: boolean, except: Partial<ProtocolCapabilities> = {}) =>
  new Proxy({}, { get: (_t, k: string) => (k in except ? except[k as keyof ProtocolCapabilities] : on) }) as ProtocolCapabilities;

const salePump = { id: 'd1', nozzles: [{ id: 'n1' }, { id: 'n2' }] } as DispenserEntity;

function fuelOrder(id: string, nozzle: string, fo: Partial<FuelingOrderEntity> = {}): OrderEntity {
  return {
    id,
    fueling_order_item_id: `${id}-line`,
    items: [{ id: `${id}-line`, fueling_order: { nozzle_id: nozzle, volume: 0, amount: 0, preset_type: 'Volume', ...fo } }],
  } as unknown as OrderEntity;
}

describe('the order a dispenser works on', () => {
  it('is the first order whose fuelling line pours from one of its nozzles', () => {
    const orders = [{ id: 'shop', items: [] } as unknown as OrderEntity, fuelOrder('other', 'x9'), fuelOrder('mine', 'n2'), fuelOrder('later', 'n1')];
    expect(activeOrderOf(orders, salePump)?.order.id).toBe('mine');
    expect(activeOrderOf(orders.slice(0, 2), salePump)).toBeNull();
  });
});

describe('card tone and primary action', () => {
  const base = { online: true, flags: kIdle, errorCode: null, settling: false, hasFuelingOrder: false };
  it.each([
    ['offline wins', { ...base, online: false, errorCode: 'E05TotVolOver' }, 'offline'],
    ['an error code', { ...base, errorCode: 'E05TotVolOver' }, 'error'],
    ['the fault flag', { ...base, flags: { ...kIdle, is_error: true } }, 'error'],
    ['settling', { ...base, settling: true, flags: { ...kIdle, start: true } }, 'settling'],
    ['paused', { ...base, flags: { ...kIdle, start: true, pause: true } }, 'paused'],
    ['fueling', { ...base, flags: { ...kIdle, start: true } }, 'fueling'],
    ['a fuelling order', { ...base, hasFuelingOrder: true }, 'ready'],
    ['a lifted nozzle', { ...base, flags: { ...kIdle, nozzle_down: false } }, 'ready'],
    ['idle', base, 'idle'],
  ])('%s → %s', (_n, p, tone) => {
    expect(cardTone(p)).toBe(tone);
  });

  const open = { order: fuelOrder('o', 'n1'), fo: { d_move: null } as FuelingOrderEntity };
  const closed = { order: fuelOrder('o', 'n1'), fo: { d_move: '2026-12-17T10:00:00Z' } as FuelingOrderEntity };
  it.each([
    ['paused with pause_resume', { ...kIdle, start: true, pause: true }, allCaps(true), null, 'resume'],
    ['paused without pause_resume', { ...kIdle, start: true, pause: true }, allCaps(true, { pause_resume: false }), null, 'stop'],
    ['pouring', { ...kIdle, start: true }, allCaps(false), null, 'stop'],
    ['authorized and stoppable', { ...kIdle, authorized: true }, allCaps(true), open, 'abort'],
    ['authorized, protocol cannot stop', { ...kIdle, authorized: true }, allCaps(false), open, 'close'],
    ['an open fuelling', kIdle, null, open, 'close'],
    ['a closed fuelling', kIdle, null, closed, 'pay'],
    ['nothing', kIdle, null, null, 'start'],
  ])('%s → %s', (_n, flags, caps, active, action) => {
    expect(primaryAction({ flags, caps, active })).toBe(action);
  });

  it.each([
    ['pouring where the protocol cannot pause', { ...kIdle, start: true }, allCaps(true, { pause_resume: false }), false, true, 'pause_unsupported'],
    ['pouring with pause_resume', { ...kIdle, start: true }, allCaps(true), false, true, null],
    ['paused with pause_resume', { ...kIdle, start: true, pause: true }, allCaps(true), true, true, 'stop'],
    ['paused without pause_resume', { ...kIdle, start: true, pause: true }, allCaps(true, { pause_resume: false }), true, true, 'resume_unsupported'],
    ['idle without an order', kIdle, allCaps(true), false, false, 'by_card'],
    ['idle on a protocol without capabilities', kIdle, null, false, false, 'by_card'],
    ['an active order', kIdle, allCaps(true), true, false, null],
    ['authorized and stoppable', { ...kIdle, authorized: true }, allCaps(true), false, true, null],
  ])('menu pour entry: %s → %s', (_n, flags, caps, hasActiveOrder, stoppable, entry) => {
    expect(menuPourEntry({ flags, caps, hasActiveOrder, stoppable })).toBe(entry);
  });

  it.each([
    ['quiet a second ago: the grace runs 2000 ms more', -1000, 2050],
    ['quiet in a second', 1000, 4050],
    ['the grace has ended', -3000, null],
    ['long ago', -60_000, null],
  ])('redraw after the settle window: %s → %s ms', (_n, quietIn, wait) => {
    const now = Date.parse('2026-12-17T10:00:00.000Z');
    const settling = { quiet_until: new Date(now + quietIn).toISOString(), last_seen: '', volume: 1, amount: 1 };
    expect(settleRedrawIn(settling, now)).toBe(wait);
  });

  it('no settle window, no redraw', () => {
    expect(settleRedrawIn(null, 0)).toBeNull();
    expect(settleRedrawIn({ quiet_until: 'not a time', last_seen: '', volume: 0, amount: 0 }, 0)).toBeNull();
  });

  it('close stays locked 2000 ms after the fuelling order is created', () => {
    const fo = { d_created: '2026-12-17T10:00:00.000Z' } as FuelingOrderEntity;
    const t0 = Date.parse(fo.d_created);
    expect(closeLockLeft(fo, t0 + 500)).toBe(1500);
    expect(closeLockLeft(fo, t0 + 2000)).toBe(0);
    expect(closeLockLeft(null, t0)).toBe(0);
  });
});

describe('dose checks before a start', () => {
  it.each([
    [12.35, 1, 'not_a_multiple'],
    [12.3, 1, null],
    [9999.99, 2, null],
    [10000, 2, 'too_large'],
    [999.99, 3, null],
    [1000, 3, 'too_large'],
  ])('Sanki %s l with volume_dec %s → %s', (value, volume_dec, result) => {
    expect(sankiVolumeCheck(value, { volume_dec })).toBe(result);
  });

  it('a Sanki pump without configuration refuses every volume', () => {
    expect(sankiVolumeCheck(10, undefined)).toBe('config_unknown');
  });

  it.each([
    [40.00005, { max_volume: '40', reason: 'setting', price: '12500' }, null],
    [40.001, { max_volume: '40', reason: 'setting', price: '12500' }, 'over'],
    [40.001, { max_volume: '40', reason: 'price', price: '12500' }, 'over_price'],
    [10, { max_volume: '40', reason: 'price', price: '12500' }, 'price'],
    [10, { max_volume: null, reason: null, price: '0' }, null],
  ] as const)('volume %s against %j → %s', (v, limits, kind) => {
    expect(presetLimitNote(v, limits)?.kind ?? null).toBe(kind);
  });

  it.each([
    ['dispenser_error.shift_is_not_opened', 'dispenser_control.shift_not_opened'],
    ['dispenser_error.nozzle_has_open_fueling', 'dispenser_control.nozzle_has_open_fueling'],
    ['dispenser_error.side_has_open_fueling', 'dispenser_control.side_has_open_fueling'],
    ['validation_error.preset_too_large', 'dispenser_control.preset_too_large'],
    ['validation_error.full_tank_nothing_left', 'dispenser_control.full_tank_nothing_left'],
    ['validation_error.amount: must be positive', 'validation_error.amount: must be positive'],
    ['contract_quota_exceeded: available=0, required=10', 'contract_quota_exceeded: available=0, required=10'],
    ['', 'dispenser_control.failed_to_start_fueling'],
  ])('a refused start "%s" shows %s', (text, shown) => {
    expect(startFailureText(text)).toBe(shown);
  });

  it.each([
    [49.99, 50, false, 'dispenser_control.full_tank_clamped'],
    [49.99, 50, true, 'dispenser_control.full_tank_clamped_contract'],
    [49.996, 50, false, null],
    [0, 50, false, null],
    [30, null, false, null],
  ])('full tank preset %s of limit %s (contract %s) → %s', (p, s, withContract, key) => {
    expect(fullTankClampKey(p, s, withContract)).toBe(key);
  });
});

describe('readout, error codes and prices', () => {
  it('takes the larger of the order and the pump, with progress against the dose', () => {
    const fo = { volume: 2, amount: 25000, preset_type: 'Volume', preset_volume: 10, preset_amount: 0 } as FuelingOrderEntity;
    expect(readoutOf(fo, { volume: 4.5, amount: 20000 })).toEqual({ volume: 4.5, amount: 25000, dose: 10, doseType: 'Volume', progress: 0.45 });
    const byMoney = { ...fo, preset_type: 'Amount', preset_amount: 20000 } as FuelingOrderEntity;
    expect(readoutOf(byMoney, { volume: 0, amount: 0 })?.progress).toBe(1);
    expect(readoutOf({ ...fo, preset_volume: 0 }, undefined)?.progress).toBeNull();
    expect(readoutOf(null, undefined)).toBeNull();
  });

  it.each([
    ['E02NoOilFotAs', false, false],
    ['E02NoOilFotAs', true, true],
    ['E05TotVolOver', false, true],
    ['E01Sensor', true, false],
  ])('%s with nozzle down %s offers CLR: %s', (variant, down, offered) => {
    expect(clearOffered(ERROR_CODES[variant], down)).toBe(offered);
  });

  it('a nozzle price is the Sale price with the latest start', () => {
    expect(
      latestSalePrice([
        { price_type: 'Sale', start_time: '2026-01-01T00:00:00Z', value: 11000 },
        { price_type: 'Income', start_time: '2026-12-01T00:00:00Z', value: 9000 },
        { price_type: 'Sale', start_time: '2026-06-01T00:00:00Z', value: 12500 },
      ]),
    ).toBe(12500);
    expect(latestSalePrice([])).toBe(0);
  });
});

describe('fuel-card choices', () => {
  const car = (id: string) => ({ id, name: `Car ${id}` });
  const product = (id: string, limit_type: string, count: string, reserved: string) => ({ id, limit_type, count, reserved, product: { id: `p-${id}` } });
  const contract = (id: string, cars: string[], more: Partial<ContractEntity> = {}) =>
    ({
      id,
      contract_name: `Договор ${id}`,
      d_end: '2099-01-01',
      contract_cars: cars.map(car),
      contract_products: [product(`${id}-a`, 'Volume', '100', '30'), product(`${id}-b`, 'Amount', '500000', '0')],
      limit_amount: null,
      limit_spent: '0',
      limit_reserved: '0',
      ...more,
    }) as unknown as ContractEntity;
  const card = (contract_car_id: string | null) => ({ id: 'card', contract_car_id }) as CardEntity;

  it('opens with the contract of the card car, with its first product and that car', () => {
    const list = [contract('c1', ['x']), contract('c2', ['y', 'car']), contract('c3', [])];
    const choice = initialChoice(card('car'), list);
    expect([choice.contract?.id, choice.product?.id, choice.car?.id]).toEqual(['c2', 'c2-a', 'car']);
  });

  it('a client with one contract gets it with its first product and car; several give no choice', () => {
    const one = initialChoice(card(null), [contract('c1', ['x', 'y'])]);
    expect([one.contract?.id, one.product?.id, one.car?.id]).toEqual(['c1', 'c1-a', 'x']);
    expect(initialChoice(card(null), [contract('c1', []), contract('c2', [])]).contract).toBeNull();
    expect(chooseContract(card('zz'), contract('c1', ['x'])).car).toBeNull();
  });

  it('ended contracts are not offered, and the budget is limit − spent − reserved', () => {
    const list = [contract('old', [], { d_end: '2020-01-01' }), contract('new', [])];
    expect(openContracts(list, '2026-12-17').map((c) => c.id)).toEqual(['new']);
    expect(budgetRemainder(contract('b', [], { limit_amount: '1000', limit_spent: '900', limit_reserved: '50' }))).toBe(50);
    expect(budgetRemainder(contract('b', [], { limit_amount: '1000', limit_spent: '1200' }))).toBe(0);
  });

  it.each([
    ['', 70, 0, null],
    ['0', 70, 0, 'value_not_positive'],
    ['70', 70, 70, null],
    ['70.5', 70, 70.5, 'exceeds_available'],
    ['abc', 70, 0, 'value_not_positive'],
  ] as const)('dose "%s" of %s available', (text, available, value, problem) => {
    expect(checkDose(text, available)).toEqual({ value, problem });
  });

  it('budget mode sends no product and an amount; a volume quota sends a volume', () => {
    const c = contract('c1', ['x']);
    const choice = { contract: c, product: c.contract_products[0], car: c.contract_cars[0] };
    expect(cardSelection(card(null), choice, true, 50000)).toEqual({
      cardId: 'card', contractId: 'c1', contractProductId: null, contractCarId: 'x', preset: 50000, presetType: 'Amount',
    });
    expect(cardSelection(card(null), choice, false, 20)).toMatchObject({ contractProductId: 'c1-a', presetType: 'Volume' });
    expect(cardSelection(card(null), { ...choice, product: c.contract_products[1] }, false, 20)).toMatchObject({ presetType: 'Amount' });
  });
});

describe('refused presets', () => {
  let toasts: ToastMessage[];
  beforeEach(() => {
    toasts = [];
    setToastSink((m) => toasts.push(m));
    useOrderStore.setState({ activeOrders: [fuelOrder('o1', 'n1'), fuelOrder('o2', 'n2')] });
  });

  it.each([
    ['with an order id the order leaves the active list', { nozzle_id: 'n1', order_id: 'o1' }, ['o2'], 'Колонка не приняла дозу — заправка не началась, заказ снят'],
    ['without it the orders stay', { nozzle_id: 'n1', order_id: null }, ['o1', 'o2'], 'Колонка не приняла дозу — проверьте заказ на колонке'],
  ])('%s', async (_n, body, left, text) => {
    const off = followRefusedPresets();
    await dispatchEvent('HubEvent', { FuelingStartRefused: body });
    off();
    expect(useOrderStore.getState().activeOrders.map((o) => o.id)).toEqual(left);
    expect(toasts.map((t) => t.detail)).toEqual([text]);
  });
});

describe('what a pump did on its own', () => {
  let toasts: ToastMessage[];
  beforeEach(() => {
    toasts = [];
    setToastSink((m) => toasts.push(m));
    useDispenserStore.setState({ dispensers: [{ ...salePump, name: 'Alpha' }] });
  });

  it.each([
    [
      'a pour billed from the totaliser',
      { PourRecovered: { nozzle_id: 'n2', order_id: 'o1', volume: '3.5' } },
      'Колонка Alpha налила 3.50 л без заказа (пока связи не было) — создан заказ по счётчику колонки, примите оплату',
    ],
    [
      'a preset the pump kept',
      { NozzleStillAuthorized: { nozzle_id: 'n1', order_id: 'o1' } },
      'Колонка Alpha не сняла дозу отменённого заказа: пистолет авторизован, следующий налив пойдёт без заказа',
    ],
    [
      'a totaliser reading not believed',
      { TotaliserDoubted: { nozzle_id: 'n1', reading: '0', reach: '30150' } },
      'Колонка Alpha показала счётчик 0.00 л, а он уже был 301.50 л — показание не принято, по нему ничего не начислено, пока колонка его не подтвердит',
    ],
  ])('%s is told in an amber notice', async (_n, payload, text) => {
    const off = followPumpNotices();
    await dispatchEvent('HubEvent', payload);
    await dispatchEvent('HubEvent', { FuelingStartRefused: { nozzle_id: 'n1', order_id: null } });
    off();
    expect(toasts.map((t) => [t.severity, t.detail])).toEqual([['warn', text]]);
  });
});

describe('the full-tank clamp warning', () => {
  let clampToasts: ToastMessage[];
  beforeEach(() => {
    vi.useFakeTimers();
    clampToasts = [];
    setToastSink((m) => clampToasts.push(m));
    useOrderStore.setState({ activeOrders: [fuelOrder('closed', 'n1', { d_move: '2026-12-17T09:00:00Z', preset_volume: 10 })] });
  });
  afterEach(() => {
    setToastSink(null);
    vi.useRealTimers();
  });
  const pourFor = (preset: number) => fuelOrder('full', 'n1', { preset_volume: preset, d_move: null });

  it.each([
    ['49.99 l of 50 warns in amber for 6 s', 49.99, false, 'До полного: не больше 49,99 л — предел суммы колонки'],
    ['a contract start names the contract', 30, true, 'До полного: не больше 30,00 л — предел суммы колонки или остаток договора'],
    ['49.996 l of 50 is the limit itself', 49.996, false, null],
  ])('%s', (_n, preset, withContract, text) => {
    watchFullTankClamp('n1', '50', withContract);
    useOrderStore.setState({ activeOrders: [...useOrderStore.getState().activeOrders, pourFor(preset)] });
    if (text === null) return expect(clampToasts).toEqual([]);
    expect(clampToasts).toHaveLength(1);
    expect(clampToasts[0]).toMatchObject({ severity: 'warn', life: 6000 });
    expect(clampToasts[0]?.detail.replace(/\s/g, ' ')).toBe(text.replace(/\s/g, ' '));
  });

  it('reads a fuelling order already there, and gives up after 3000 ms', () => {
    useOrderStore.setState({ activeOrders: [pourFor(40)] });
    watchFullTankClamp('n1', 50, false);
    expect(clampToasts).toHaveLength(1);

    useOrderStore.setState({ activeOrders: [] });
    watchFullTankClamp('n1', 50, false);
    vi.advanceTimersByTime(3000);
    useOrderStore.setState({ activeOrders: [pourFor(40)] });
    expect(clampToasts).toHaveLength(1);
  });
});

describe('the pump store', () => {
  let transport: FakeTransport;
  beforeEach(() => {
    transport = new FakeTransport();
    setTransport(transport);
    usePumpStore.setState({ starting: {}, errors: {} });
  });

  it.each([
    ['stop', 'stop_fueling'],
    ['pause', 'pause_fueling'],
    ['resume', 'resume_fueling'],
  ] as const)('%s sends %s for the nozzle and keeps a refusal for the dispenser until the next command', async (cmd, name) => {
    transport.answer(name, failure({ message: 'Pump does not answer' }));
    await expect(usePumpStore.getState().pumpCommand('pump-1', 'nz-1', cmd)).rejects.toThrow('Pump does not answer');
    expect(usePumpStore.getState().errors['pump-1']).toBe('Pump does not answer');
    transport.answer(name, envelope(null));
    await usePumpStore.getState().pumpCommand('pump-1', 'nz-1', cmd);
    expect(usePumpStore.getState().errors['pump-1']).toBeNull();
    expect(transport.calls.map((c) => [c.cmd, c.args?.params])).toEqual([[name, { nozzle_id: 'nz-1' }], [name, { nozzle_id: 'nz-1' }]]);
  });

  it('one start per dispenser is on its way at a time; another dispenser may start meanwhile', async () => {
    const release = transport.hold();
    transport.answer('start_fueling', (args) =>
      (args?.params as { nozzle_id: string }).nozzle_id === 'nz-2' ? failure({ message: 'Shift is not open' }) : envelope({ id: 'pump-1' }),
    );
    const dto = (nozzle_id: string) => ({
      nozzle_id, preset_type: 'Volume' as const, preset: '10', price: '12500', card_id: null, contract_id: null, contract_product_id: null, contract_car_id: null, full_tank: false,
    });
    const first = usePumpStore.getState().startFueling('pump-1', dto('nz-1'));
    const again = usePumpStore.getState().startFueling('pump-1', dto('nz-1'));
    const other = usePumpStore.getState().startFueling('pump-2', dto('nz-2'));
    expect(usePumpStore.getState().starting).toEqual({ 'pump-1': true, 'pump-2': true });
    release();
    expect(await again).toBe(false);
    expect(await first).toBe(true);
    await expect(other).rejects.toThrow('Shift is not open');
    expect(usePumpStore.getState()).toMatchObject({ starting: { 'pump-1': false, 'pump-2': false }, errors: { 'pump-1': null, 'pump-2': 'Shift is not open' } });
    expect(transport.calls.map((c) => (c.args?.params as { nozzle_id: string }).nozzle_id)).toEqual(['nz-1', 'nz-2']);
  });

  it('a dose limit the core cannot give is none', async () => {
    transport.answer('get_preset_limits', failure({ message: 'no link' }));
    expect(await usePumpStore.getState().presetLimits('nz-1')).toBeNull();
  });
});

describe('the EV charger card\'s charge', () => {
  beforeEach(() => useEvChargeStore.setState({ loading: false, error: null }));

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['a start to 80 % battery', () => useEvChargeStore.getState().startCharging({ dispenser_id: 'ev-1', nozzle_id: 'c-1', preset_type: 'Soc', preset_value: 80, id_tag: null }), 'ev_start_charging', { dispenser_id: 'ev-1', nozzle_id: 'c-1', preset_type: 'Soc', preset_value: 80, id_tag: null }],
    ['a stop', () => useEvChargeStore.getState().stopCharging('ev-1'), 'ev_stop_charging', { dispenser_id: 'ev-1' }],
  ])('%s sends its command, loading while it runs', async (_name, action, cmd, args) => {
    await expectSends(action, cmd, args, () => useEvChargeStore.getState().loading);
  });

  it('a refused start keeps the reason and raises it', async () => {
    setTransport(new FakeTransport().answer('ev_start_charging', { ok: false, value: 'Shift is not open' }));
    await expect(
      useEvChargeStore.getState().startCharging({ dispenser_id: 'ev-1', nozzle_id: 'c-1', preset_type: 'Amount', preset_value: 50000, id_tag: null }),
    ).rejects.toThrow('Shift is not open');
    expect(useEvChargeStore.getState()).toMatchObject({ loading: false, error: 'Shift is not open' });
  });
});
