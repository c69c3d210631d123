// The cars' cards, limits and consumptions of a contract's details, read once per car and kept
// while the details stay open; a change to a car reads it again. A list that cannot be read shows
// empty, a consumption that cannot be read shows none.
import { useCallback, useRef, useState } from 'react';
import type { CardEntity, LimitConsumption, LimitEntity } from '@/api/records';
import { useCardCommands } from '@/features/clients/cardStore';
import { isBounded } from '@/features/contracts/carModel';

export interface CarDetails {
  cards: CardEntity[];
  limits: LimitEntity[];
  usage: Record<string, LimitConsumption>;
}

export function useCarDetails() {
  const [details, setDetails] = useState<Record<string, CarDetails>>({});
  const load = useCallback(async (carId: string) => {
    const commands = useCardCommands.getState();
    const [cards, limits] = await Promise.all([
      commands.cardsOfCar(carId).then((c) => c ?? [], () => [] as CardEntity[]),
      commands.limitsOfCar(carId).then((l) => l ?? [], () => [] as LimitEntity[]),
    ]);
    const usage: Record<string, LimitConsumption> = {};
    await Promise.all(
      limits
        .filter((l) => l.id && isBounded(l.limit_type))
        .map((l) =>
          commands.limitConsumption(l.id as string).then(
            (u) => {
              if (u) usage[l.id as string] = u;
            },
            () => undefined,
          ),
        ),
    );
    setDetails((d) => ({ ...d, [carId]: { cards, limits, usage } }));
  }, []);
  // Reads a car once: nothing happens while it is kept or being read.
  const reading = useRef(new Set<string>());
  const ensure = useCallback(
    (carId: string, kept: boolean) => {
      if (kept || reading.current.has(carId)) return;
      reading.current.add(carId);
      void load(carId).finally(() => reading.current.delete(carId));
    },
    [load],
  );
  const update = useCallback((carId: string, change: (d: CarDetails) => CarDetails) => {
    setDetails((d) => (d[carId] ? { ...d, [carId]: change(d[carId]) } : d));
  }, []);
  const drop = useCallback(() => setDetails({}), []);
  return { details, load, ensure, update, drop };
}

export type CarDetailsCache = ReturnType<typeof useCarDetails>;

