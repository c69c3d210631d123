// The period state of one report screen: restored from memory, else the open shift, else the
// screen's default preset; every change reloads the screen through its callback. A period the
// user chooses while the open shift is still being asked for stands: the late answer only ends
// the screen's initialising.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ShiftEntity } from '@/api/records';
import { useShiftStore } from '@/features/shifts/store';
import {
  afterSetPeriod, dayRange, isNamedPreset, presetRange, readRemembered, restoredChoice, shiftRange, writeRemembered,
  type Period, type PeriodChoice, type Preset,
} from '@/features/reports/period/periodModel';

export interface PeriodOptions {
  defaultPreset?: Preset;
  remember?: boolean;
  /** Loads the screen for a new period. */
  onPeriod: (period: Period) => void;
  /** The screen's "all" (no period); the preset "all" is offered only with it. */
  onAll?: () => void;
}

export interface PeriodState {
  preset: Preset;
  period: Period | null;
  shift: ShiftEntity | null;
  /** A single day picked in the shift panel. */
  pickedDay: string | null;
  initialising: boolean;
  allowsAll: boolean;
  choosePreset: (p: Preset) => void;
  setPeriod: (p: Period) => void;
  chooseShift: (s: ShiftEntity | null) => void;
  pickDay: (day: Date) => void;
}

export function usePeriod({ defaultPreset = 'today', remember = true, onPeriod, onAll }: PeriodOptions): PeriodState {
  const [choice, setChoiceState] = useState<PeriodChoice>({ preset: defaultPreset, period: null, shift: null });
  // The choice as last set, for operations called one after another in one event.
  const current = useRef(choice);
  const setChoice = useCallback((next: PeriodChoice) => {
    current.current = next;
    setChoiceState(next);
  }, []);
  const [pickedDay, setPickedDay] = useState<string | null>(null);
  const [initialising, setInitialising] = useState(true);
  // Set once the user has chosen a period (or "all"); the opening default then gives way.
  const chosen = useRef(false);
  // The callbacks of the latest render, so that the operations stay the same functions.
  const load = useRef(onPeriod);
  const all = useRef(onAll);
  useEffect(() => {
    load.current = onPeriod;
    all.current = onAll;
  });

  const apply = useCallback(
    (next: PeriodChoice, reload = true) => {
      chosen.current = true;
      setChoice(next);
      if (remember) writeRemembered(next);
      if (reload && next.period) load.current(next.period);
    },
    [remember, setChoice],
  );

  useEffect(() => {
    let live = true;
    const stored = remember ? readRemembered() : null;
    if (stored) {
      const c = restoredChoice(stored);
      setChoice(c);
      setInitialising(false);
      if (c.period) load.current(c.period);
      return;
    }
    if (defaultPreset === 'all') {
      setChoice({ preset: 'all', period: null, shift: null });
      setInitialising(false);
      all.current?.();
      return;
    }
    const fallback = isNamedPreset(defaultPreset) ? defaultPreset : 'today';
    void useShiftStore
      .getState()
      .getCurrentShift()
      .catch(() => null)
      .then((open) => {
        if (!live) return;
        setInitialising(false);
        if (chosen.current) return;
        const c: PeriodChoice =
          open && !open.d_close
            ? { preset: 'shift', shift: open, period: shiftRange(open) }
            : { preset: fallback, shift: null, period: presetRange(fallback) };
        setChoice(c);
        if (c.period) load.current(c.period);
      });
    return () => {
      live = false;
    };
    // Once, when the screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const choosePreset = useCallback(
    (p: Preset) => {
      setPickedDay(null);
      if (p === 'all') {
        chosen.current = true;
        setChoice({ preset: 'all', period: null, shift: null });
        all.current?.();
      } else if (isNamedPreset(p)) {
        apply({ preset: p, shift: null, period: presetRange(p) });
      } else {
        setChoice({ ...current.current, preset: p, shift: null });
      }
    },
    [apply, setChoice],
  );

  const setPeriod = useCallback((p: Period) => apply(afterSetPeriod(current.current, p)), [apply]);

  const chooseShift = useCallback(
    (s: ShiftEntity | null) => {
      setPickedDay(null);
      if (s) apply({ preset: 'shift', shift: s, period: shiftRange(s) });
      else setChoice({ preset: 'today', shift: null, period: current.current.period });
    },
    [apply, setChoice],
  );

  const pickDay = useCallback(
    (day: Date) => {
      const period = dayRange(day);
      setPickedDay(period.from);
      apply({ preset: 'shift', shift: null, period });
    },
    [apply],
  );

  return {
    ...choice,
    pickedDay,
    initialising,
    allowsAll: onAll !== undefined,
    choosePreset,
    setPeriod,
    chooseShift,
    pickDay,
  };
}
