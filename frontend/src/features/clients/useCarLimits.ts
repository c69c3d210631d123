// The limits of one contract car with what each has consumed, as the limits dialog shows them;
// a save or a delete reads them again. A failed read shows its failure in an error toast.
import { useCallback, useEffect, useState } from 'react';
import type { LimitConsumption, LimitDTO, LimitEntity } from '@/api/records';
import { failureText, showErrorToast } from '@/app/toast';
import { limitApi } from '@/features/clients/limitApi';

export function useCarLimits(contractCarId: string) {
  const [limits, setLimits] = useState<LimitEntity[]>([]);
  const [used, setUsed] = useState<Record<string, LimitConsumption>>({});
  const reload = useCallback(() => {
    limitApi
      .getLimitsByContractCarId(contractCarId)
      .then(async (list) => {
        setLimits(list ?? []);
        const pairs = await Promise.all(
          (list ?? []).filter((l) => l.id).map(async (l) => [l.id as string, await limitApi.getLimitConsumption(l.id as string)] as const),
        );
        setUsed(Object.fromEntries(pairs));
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, [contractCarId]);
  useEffect(reload, [reload]);
  /** Saves a limit, then reads the list again; a refused save rejects. */
  const save = useCallback(
    async (dto: LimitDTO) => {
      await limitApi.saveLimit(dto);
      reload();
    },
    [reload],
  );
  /** Deletes a limit, then reads the list again; a refused delete shows in an error toast. */
  const remove = useCallback(
    (limit: LimitEntity) => {
      if (limit.id)
        limitApi
          .deleteLimit(limit.id)
          .then(reload)
          .catch((e: unknown) => showErrorToast(failureText(e)));
    },
    [reload],
  );
  return { limits, used, save, remove };
}
