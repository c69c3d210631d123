import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, normalizeArgs } from '@/api/request';
import { productApi } from '@/features/catalogue/productApi';
import { contractApi, toContractDateTime } from '@/features/contracts/contractApi';
import { userApi } from '@/features/users/userApi';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, failure, ok } from '@/test/fakeTransport';

afterEach(() => vi.restoreAllMocks());

describe('calling conventions', () => {
  it('sends params, answers result.data and fails with the message', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const t = new FakeTransport()
      .answer('get_tanks', envelope([{ id: 1 }]))
      .answer('delete_tank', failure({ message: 'not_logged_in' }))
      .answer('save_tank', failure({}))
      .answer('get_units', { ok: false, value: 'Command get_units not found' });
    setTransport(t);
    await expect(invoke('get_tanks')).resolves.toEqual([{ id: 1 }]);
    expect(t.calls[0]).toEqual({ cmd: 'get_tanks', args: {} });
    await expect(invoke('delete_tank', { id: '5' })).rejects.toThrow('not_logged_in');
    expect(t.calls[1]?.args).toEqual({ params: { id: '5' } });
    await expect(invoke('save_tank', {} as never)).rejects.toThrow('Unknown error');
    await expect(invoke('get_units')).rejects.toThrow('Command get_units not found');
    expect(console.error).toHaveBeenCalledWith('API Error [delete_tank]:', expect.any(Error));
  });

  it('answers the data of an envelope the transport hands over as a plain value', async () => {
    setTransport(new FakeTransport().answer('stop_fueling', ok({ error: null, result: { data: null } })));
    await expect(invoke('stop_fueling', { nozzle_id: 'n1' })).resolves.toBeNull();
  });

  it.each([
    ['an envelope command answering a bare value', 'read_price', ok({ price: 5 }), 'not an envelope'],
    ['a list answered with a record', 'get_tanks', envelope({ id: 1 }), 'not a reply of shape list'],
    ['a flag answered with a text', 'read_price', envelope('yes'), 'not a reply of shape flag'],
    ['an own-form text answered with a record', 'get_version', ok({ v: 1 }), 'not a reply of shape text'],
  ])('refuses %s', async (_, cmd, answer, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    setTransport(new FakeTransport().answer(cmd, answer));
    await expect(invoke(cmd as 'get_tanks')).rejects.toThrow(message);
  });

  it.each([
    ['an empty reply to a list', 'get_tanks', envelope(null), null],
    ['a record', 'login', envelope({ id: 'u1' }), { id: 'u1' }],
    ['an own-form value as it is', 'get_version', ok('1.2.3'), '1.2.3'],
  ])('accepts %s', async (_, cmd, answer, data) => {
    setTransport(new FakeTransport().answer(cmd, answer));
    await expect(invoke(cmd as 'get_tanks')).resolves.toEqual(data);
  });

  it('invoke sends a record under params, flat keys as they are, and nothing as {}', async () => {
    const t = new FakeTransport()
      .answer('read_solenoid', envelope(true))
      .answer('set_title', ok(null))
      .answer('get_version', ok('1.0'));
    setTransport(t);
    await expect(invoke('read_solenoid', { nozzle_id: 'n1' })).resolves.toBe(true);
    await invoke('set_title', { title: 'Till 1' });
    await expect(invoke('get_version')).resolves.toBe('1.0');
    expect(t.calls).toEqual([
      { cmd: 'read_solenoid', args: { params: { nozzle_id: 'n1' } } },
      { cmd: 'set_title', args: { title: 'Till 1' } },
      { cmd: 'get_version', args: {} },
    ]);
  });

  it('turns big integers into numbers through arrays and objects', () => {
    const input = { version: 0n, items: [{ version: 12n, tags: [1n, 'a'] }], when: null, name: 'x' };
    expect(normalizeArgs(input)).toEqual({ version: 0, items: [{ version: 12, tags: [1, 'a'] }], when: null, name: 'x' });
  });

  it('module methods build their arguments', async () => {
    const t = new FakeTransport()
      .answer('get_last_income_prices', envelope({ a: '12.5', b: 3 }))
      .answer('login', envelope({ id: 1 }))
      .answer('get_contracts', envelope({ items: [{ id: 'c1' }], page: 1, count: 1, limit: 200, pageCount: 1 }));
    setTransport(t);
    await expect(productApi.getLastIncomePrices()).resolves.toEqual({ a: 12.5, b: 3 });
    await userApi.login('admin', 'pw');
    expect(t.calls[1]?.args).toEqual({ params: { username: 'admin', password: 'pw' } });
    await expect(contractApi.getContractsByClientId('')).resolves.toEqual([{ id: 'c1' }]);
    expect((t.calls[2]?.args?.params as { filters: { client_id: unknown; status: string } }).filters).toMatchObject({ client_id: null, status: 'Active' });
  });

  it.each([
    ['', ''],
    ['2024-05-01', '2024-05-01T00:00:00.000Z'],
    ['2024-05-01T10:00:00Z', '2024-05-01T10:00:00Z'],
    ['01.05.2024', '01.05.2024'],
  ])('contract date %j becomes %j', (v, out) => expect(toContractDateTime(v)).toBe(out));
});
