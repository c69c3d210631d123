import { describe, expect, it } from 'vitest';
import { cooldownSeconds, pairingQrText, syncStateTone } from '@/features/settings/syncSetupApi';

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
