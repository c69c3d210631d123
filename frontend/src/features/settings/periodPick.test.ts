import { describe, expect, it } from 'vitest';
import { candidatePeriod, clampPeriod, overlaps, pickPeriod } from '@/features/settings/periodPick';

describe('the period picker rules', () => {
  it.each([
    ['days', '2025-03-05', '2025-03-05', '2025-03-05'],
    ['weeks', '2025-03-05', '2025-03-03', '2025-03-09'],
    ['weeks', '2025-03-09', '2025-03-03', '2025-03-09'],
    ['weeks', '2025-01-01', '2024-12-30', '2025-01-05'],
    ['months', '2024-02-10', '2024-02-01', '2024-02-29'],
    ['years', '2025-07-14', '2025-01-01', '2025-12-31'],
  ] as const)('one click in %s on %s yields %s – %s', (mode, day, from, to) => {
    expect(candidatePeriod(mode, day)).toEqual({ from, to });
  });

  it('March then January of one year give 1 January to 31 March; the anchor is forgotten', () => {
    const first = pickPeriod(null, candidatePeriod('months', '2024-03-01'), '2025-06-15');
    expect(first).toEqual({ period: { from: '2024-03-01', to: '2024-03-31' }, anchor: { from: '2024-03-01', to: '2024-03-31' } });
    const second = pickPeriod(first.anchor, candidatePeriod('months', '2024-01-01'), '2025-06-15');
    expect(second).toEqual({ period: { from: '2024-01-01', to: '2024-03-31' }, anchor: null });
  });

  it('a year whose end lies after the latest day ends on it', () => {
    expect(pickPeriod(null, candidatePeriod('years', '2025-01-01'), '2025-06-15').period).toEqual({ from: '2025-01-01', to: '2025-06-15' });
    expect(clampPeriod({ from: '2025-07-01', to: '2025-07-31' }, '2025-06-15')).toEqual({ from: '2025-06-15', to: '2025-06-15' });
  });

  it.each([
    [{ from: '2025-01-01', to: '2025-01-31' }, { from: '2025-01-31', to: '2025-02-28' }, true],
    [{ from: '2025-01-01', to: '2025-01-31' }, { from: '2025-02-01', to: '2025-02-28' }, false],
  ])('overlap of %j and %j', (a, b, shared) => {
    expect(overlaps(a, b)).toBe(shared);
    expect(overlaps(b, a)).toBe(shared);
  });
});
