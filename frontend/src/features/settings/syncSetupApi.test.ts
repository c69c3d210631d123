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

  it('encodes the device name in the pairing code', () => {
    expect(pairingQrText('u-1', 'Касса 1')).toBe('korvane://pair?uuid=u-1&name=%D0%9A%D0%B0%D1%81%D1%81%D0%B0%201');
    expect(pairingQrText('u-1', '')).toBe('korvane://pair?uuid=u-1&name=DRVT%20Device');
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
