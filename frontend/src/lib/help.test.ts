import { describe, expect, it } from 'vitest';
import { HELP_HOST, helpUrl, openHelp, type HelpWays } from '@/lib/help';

describe('help address', () => {
  it.each([
    ['ru', '0.5.6', `${HELP_HOST}/ru/documents/dorvant/v0.5.6`],
    ['uz', 'v0.5.6', `${HELP_HOST}/uz/documents/dorvant/v0.5.6`],
    ['ru-RU', '1.0.0', `${HELP_HOST}/ru/documents/dorvant/v1.0.0`],
    ['uz', null, `${HELP_HOST}/uz/documents/dorvant/latest`],
  ] as const)('%s, version %s → %s', (lang, version, url) => {
    expect(helpUrl(lang, version)).toBe(url);
  });
});

describe('opening help', () => {
  type Step = 'opens' | 'declines' | 'throws';
  function ways(steps: Step[], copyWorks: boolean) {
    const tried: number[] = [];
    const alerts: string[] = [];
    const copied: string[] = [];
    const w: HelpWays = {
      openers: steps.map((step, i) => async () => {
        tried.push(i);
        if (step === 'throws') throw new Error('no');
        return step === 'opens';
      }),
      copy: async (text) => {
        if (!copyWorks) throw new Error('no clipboard');
        copied.push(text);
      },
      alert: (text) => alerts.push(text),
    };
    return { w, tried, alerts, copied };
  }

  it.each([
    ['the shell opener works', ['opens', 'opens', 'opens', 'opens'], true, [0], [], []],
    ['the shell fails, the shell object works', ['throws', 'opens', 'opens', 'opens'], true, [0, 1], [], []],
    ['only the link works', ['throws', 'declines', 'declines', 'opens'], true, [0, 1, 2, 3], [], []],
    ['nothing opens: copied', ['throws', 'throws', 'declines', 'throws'], true, [0, 1, 2, 3], ['u'], ['Help URL copied to clipboard: u']],
    ['nothing opens, no clipboard', ['throws', 'throws', 'throws', 'throws'], false, [0, 1, 2, 3], [], ['Please manually open: u']],
  ] as const)('%s', async (_name, steps, copyWorks, tried, copied, alerts) => {
    const h = ways([...steps], copyWorks);
    await openHelp('u', h.w);
    expect(h.tried).toEqual(tried);
    expect(h.copied).toEqual(copied);
    expect(h.alerts).toEqual(alerts);
  });
});
