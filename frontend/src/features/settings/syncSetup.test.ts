import { describe, expect, it } from 'vitest';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope, ok } from '@/test/fakeTransport';
import { cooldownSeconds, pairingQrText, syncStateTone } from '@/features/settings/syncModel';
import { useSyncSetupStore } from '@/features/settings/syncSetupStore';

describe('the sync tab helpers', () => {
  it.each([
    ['Wait for 2s', 5],
    ['WAIT FOR 40S', 40],
    ['validation_error.Too many attempts. Wait for 12s before retrying', 12],
    ['validation_error.Сервер не вернул токен устройства', null],
  ] as const)('cool-down of %s', (text, seconds) => {
    expect(cooldownSeconds(text)).toBe(seconds);
  });

  it.each([
    ['Till-1', 'korvane://pair?uuid=u-1&name=Till-1'],
    ['Касса 1', 'korvane://pair?uuid=u-1&name=%D0%9A%D0%B0%D1%81%D1%81%D0%B0%201'],
    ['A & B=1?', 'korvane://pair?uuid=u-1&name=A%20%26%20B%3D1%3F'],
    ['', 'korvane://pair?uuid=u-1&name=DRVT%20Device'],
    [null, 'korvane://pair?uuid=u-1&name=DRVT%20Device'],
  ] as const)('the pairing code of the device name %j', (name, text) => {
    expect(pairingQrText('u-1', name)).toBe(text);
    expect(new URL(text).searchParams.get('name')).toBe(name || 'DRVT Device');
  });

  it.each([
    ['Connected', 'ok'],
    ['Syncing', 'ok'],
    ['Connecting', 'busy'],
    ['Reconnecting', 'busy'],
    ['Authenticating', 'off'],
    ['Failed', 'off'],
    [undefined, 'off'],
  ] as const)('tone of %s', (state, tone) => {
    expect(syncStateTone(state)).toBe(tone);
  });
});

describe('the sync setup store', () => {
  const store = () => useSyncSetupStore.getState();
  it.each([
    ['pairing by code', 'sync_setup_by_code', () => store().pairByCode('ABCD1234', 'wipe'), { serverUrl: null, code: 'ABCD1234', mode: 'wipe' }],
    ['the wizard\'s sign-in', 'sync_setup_login', () => store().signIn(null, 'admin', 'secret'), { serverUrl: null, login: 'admin', password: 'secret' }],
    ['the departments', 'sync_setup_departments', () => store().departments('https://p.test', 'tok', 'c-1'), { serverUrl: 'https://p.test', accessToken: 'tok', companyId: 'c-1' }],
    ['the engine\'s immediate run', 'sync_force', () => store().engine('force'), {}],
    ['the unpair', 'sync_unpair_with_full_sync', () => store().dropDevice('unpair'), {}],
    ['the factory reset', 'sync_reset_local_data', () => store().dropDevice('reset'), {}],
  ] as const)('%s sends %s; a failure is kept and raised', async (_name, cmd, call, args) => {
    const transport = new FakeTransport();
    setTransport(transport);
    // Pairing replies are bare records; the engine's and the drop's come in envelopes.
    transport.answer(cmd, cmd.startsWith('sync_setup') ? ok({ success: true, companies: [], departments: [] }) : envelope('ok'));
    const running = call();
    expect(store().loading).toBe(true);
    await running;
    expect(store()).toMatchObject({ loading: false, error: null });
    expect(transport.calls).toEqual([{ cmd, args }]);
    transport.answer(cmd, () => ({ ok: false, value: 'Portal unreachable' }));
    await expect(call()).rejects.toThrow('Portal unreachable');
    expect(store()).toMatchObject({ loading: false, error: 'Portal unreachable' });
  });
});
