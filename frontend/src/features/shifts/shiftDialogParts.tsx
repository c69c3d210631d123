// The parts the open and close dialogs share: the readings rows built from the tanks, and the
// refresh of the pump counters.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ShiftData, TankEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useTankStore } from '@/features/equipment/stores';
import { COUNTER_ISSUE_TEXT, rowsFromTanks } from '@/features/shifts/shiftModel';
import type { NozzleIssue } from '@/features/shifts/pumpCounters';
import { failureOf } from '@/features/shifts/shiftTexts';

/** Rows of the readings table, one per tank, built when the dialog opens. */
export function useTankRows(open: boolean): [ShiftData[], (rows: ShiftData[]) => void, boolean, TankEntity[]] {
  const [rows, setRows] = useState<ShiftData[]>([]);
  const [tanks, setTanks] = useState<TankEntity[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!open) {
      setRows([]);
      return;
    }
    setLoading(true);
    useTankStore
      .getState()
      .load()
      .then((list) => {
        setTanks(list);
        setRows(rowsFromTanks(list));
      })
      .catch((e: unknown) => showErrorToast(failureOf(e)))
      .finally(() => setLoading(false));
  }, [open]);
  return [rows, setRows, loading, tanks];
}

/** The refresh of the pump counters and the nozzles whose shift figures are unavailable. */
export function CounterTools({ reading, issues, refresh }: { reading: boolean; issues: NozzleIssue[]; refresh: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="kv-counter-tools">
      <Button type="button" text icon={reading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} disabled={reading} aria-label={t('dispenser_control.read_counters')} title={t('dispenser_control.read_counters')} onClick={refresh} />
      {issues.length > 0 && (
        <div className="kv-note-warn" role="note" data-testid="counter-issues">
          {issues.map((i) => (
            <div key={`${i.dispenserName}/${i.address}`}>
              {i.dispenserName}, {t('shift_data.nozzle_address')} {i.address} — {t(COUNTER_ISSUE_TEXT[i.issue])}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
