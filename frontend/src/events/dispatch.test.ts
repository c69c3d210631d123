import { beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatchEvent, installSubscriptions, onCsmsEvent, onHubEvent, registerReloader } from '@/events/dispatch';
import { setSyncStateListener, useSyncStore } from '@/stores/syncStore';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { setToastSink, type ToastMessage } from '@/app/toast';

describe('event dispatch', () => {
  let reloaded: string[];
  beforeEach(() => {
    reloaded = [];
    for (const name of ['products', 'units', 'discounts', 'groups', 'clients', 'device_config'])
      registerReloader(name, async () => void reloaded.push(name));
  });

  it.each([
    [['discounts', 'unknown'], ['discounts', 'products', 'groups']],
    [['products', 'department_product'], ['products']],
    [['company'], ['device_config']],
    [['nothing_known'], []],
  ])('sync:complete with %j reloads %j and reports Connected', async (types, expected) => {
    const states: string[] = [];
    setSyncStateListener((s) => states.push(s));
    await dispatchEvent('sync:complete', { entity_types: types });
    expect(reloaded).toEqual(expected);
    expect(states).toEqual(['Connected']);
  });

  it('a failing reload is logged and the others still run', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    registerReloader('products', async () => {
      throw new Error('down');
    });
    await dispatchEvent('sync:complete', { entity_types: ['discounts'] });
    expect(reloaded).toEqual(['discounts', 'groups']);
    expect(console.error).toHaveBeenCalledWith('[SyncRefresh] Failed to reload discounts', expect.any(Error));
  });

  it('sync status, progress and finish follow the events', async () => {
    const t = new FakeTransport().answer('sync_get_status', envelope({ state: 'Syncing', device_id: 'd1', pending_changes: 3 }));
    setTransport(t);
    await dispatchEvent('sync:status', { state: 'Syncing' });
    expect(useSyncStore.getState().status).toMatchObject({ state: 'Syncing', device_id: 'd1' });
    await dispatchEvent('sync:progress', { phase: 'pull', done: 1, total: 4 });
    expect(useSyncStore.getState().progress).toEqual({ phase: 'pull', done: 1, total: 4 });
    useSyncStore.getState().setState('Connected');
    expect(useSyncStore.getState().progress).toBeNull();
    await dispatchEvent('sync:conflict', { id: 'x' });
    expect(useSyncStore.getState().conflicts).toEqual([{ id: 'x' }]);
    await dispatchEvent('sync:finished', { ok: true });
    expect(useSyncStore.getState().result).toEqual({ ok: true });
  });

  it.each([
    ['a flag-only event', { device_id: 'dev-1', company_id: 'c-1', token_rotated: true }, true],
    ['an event that still carries a token', { device_id: 'dev-1', new_token: 'secret-tok' }, true],
    ['an event without a device id', { token_rotated: true }, false],
  ])('sync:auth (%s) stores the device id it carries and refetches the configuration, never a token', async (_, payload, saved) => {
    const t = new FakeTransport()
      .answer('sync_save_device_id', envelope(null))
      .answer('sync_save_device_token', ok(null))
      .answer('get_device_config', ok({ device_name: 'Till' }));
    setTransport(t);
    const states: string[] = [];
    setSyncStateListener((s) => states.push(s));
    await dispatchEvent('sync:auth', payload);
    expect(t.calls).toEqual([
      ...(saved ? [{ cmd: 'sync_save_device_id', args: { deviceId: 'dev-1' } }] : []),
      { cmd: 'get_device_config', args: {} },
    ]);
    expect(JSON.stringify(t.calls)).not.toContain('tok');
    expect(states).toEqual(['Connected']);
  });

  it('hub and charging-service events reach their handlers through the transport', async () => {
    const t = new FakeTransport();
    const hub: unknown[] = [];
    const connected: unknown[] = [];
    const offHub = onHubEvent((p) => hub.push(p));
    const offCsms = onCsmsEvent('ChargePointConnected', (d) => connected.push(d));
    const unlisten = await installSubscriptions(t);
    t.emit('HubEvent', { Dispenser: { id: 1 } });
    t.emit('CsmsEvent', { type: 'ChargePointConnected', data: { charge_point_id: 'cp1' } });
    t.emit('CsmsEvent', { type: 'Unknown', data: {} });
    await Promise.resolve();
    expect(hub).toEqual([{ Dispenser: { id: 1 } }]);
    expect(connected).toEqual([{ charge_point_id: 'cp1' }]);
    unlisten();
    t.emit('HubEvent', { again: true });
    expect(hub).toHaveLength(1);
    offHub();
    offCsms();
  });

  it('the words about an EV charge reach the operator as a notice', async () => {
    const shown: ToastMessage[] = [];
    setToastSink((m) => shown.push(m));
    await dispatchEvent('ev_charging_notice', { message: 'Зарядка не началась: строка закрыта на 0 кВт·ч', order_id: 'o-1' });
    await dispatchEvent('ev_charging_notice', { order_id: 'o-2' });
    setToastSink(null);
    expect(shown.map((m) => [m.severity, m.detail])).toEqual([['warn', 'Зарядка не началась: строка закрыта на 0 кВт·ч']]);
    expect(shown[0].life).toBeGreaterThan(3000);
  });
});
