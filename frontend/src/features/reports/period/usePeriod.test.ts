// The period a report screen opens with, and what happens when the user chooses one before the
// core has said which shift is open (a loaded till answers late).
import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShiftEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { FakeTransport, envelope } from '@/test/fakeTransport';
import { dayRange, presetRange, shiftRange, type Period } from '@/features/reports/period/periodModel';
import { usePeriod, type PeriodState } from '@/features/reports/period/usePeriod';

const OPEN: ShiftEntity = {
  id: 'shift-2', d_open: '2027-01-02T06:00:00Z', d_close: null, user: null, device_id: '', created_at: '', updated_at: '', deleted_at: null, version: 1,
} as unknown as ShiftEntity;
const DAY_ONE = new Date(2027, 0, 1);
const CUSTOM: Period = { from: '2026-12-01T00:00:00.000Z', to: '2026-12-02T00:00:00.000Z' };

describe('the period a report screen opens with', () => {
  beforeEach(() => window.localStorage.clear());

  it('is the open shift when nothing is remembered and the user chooses nothing', async () => {
    setTransport(new FakeTransport().answer('get_current_shift', envelope(OPEN)));
    const onPeriod = vi.fn<(p: Period) => void>();
    const { result } = renderHook(() => usePeriod({ onPeriod }));
    await waitFor(() => expect(result.current.initialising).toBe(false));
    expect(result.current.preset).toBe('shift');
    expect(onPeriod).toHaveBeenCalledTimes(1);
    expect(onPeriod.mock.calls[0][0].from).toBe(shiftRange(OPEN).from);
  });

  it.each<[string, (s: PeriodState) => void, string, Period | null]>([
    ['a day picked in the shift panel', (s) => s.pickDay(DAY_ONE), 'shift', dayRange(DAY_ONE)],
    ['a named preset', (s) => s.choosePreset('week'), 'week', presetRange('week')],
    ['a range', (s) => s.setPeriod(CUSTOM), 'custom', CUSTOM],
    ['"all"', (s) => s.choosePreset('all'), 'all', null],
  ])('gives way to %s chosen before the open shift is known', async (_name, choose, preset, period) => {
    const transport = new FakeTransport().answer('get_current_shift', envelope(OPEN));
    const release = transport.hold('get_current_shift');
    setTransport(transport);
    const onPeriod = vi.fn<(p: Period) => void>();
    const onAll = vi.fn();
    const { result } = renderHook(() => usePeriod({ onPeriod, onAll }));
    await waitFor(() => expect(transport.commands()).toContain('get_current_shift'));
    act(() => choose(result.current));
    await act(async () => {
      release();
      await Promise.resolve();
    });
    await waitFor(() => expect(result.current.initialising).toBe(false));
    // The user's period is the last one loaded and the one shown; the open shift never replaced it.
    expect(result.current.preset).toBe(preset);
    expect(result.current.shift).toBeNull();
    if (period) {
      expect(result.current.period).toEqual(period);
      expect(onPeriod.mock.calls.map((c) => c[0])).toEqual([period]);
    } else {
      expect(onAll).toHaveBeenCalledTimes(1);
      expect(onPeriod).not.toHaveBeenCalled();
    }
  });
});
