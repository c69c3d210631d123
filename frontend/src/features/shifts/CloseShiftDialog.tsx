// Closes the open shift with the tank readings; a shift already closed is shown read-only.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { ShiftEntity } from '@/api/records';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { useShiftStore } from '@/features/shifts/store';
import { blockedCloseText } from '@/features/shifts/shiftModel';
import { usePumpCounters } from '@/features/shifts/pumpCounters';
import { ReadingsTable } from '@/features/shifts/ReadingsTable';
import { CounterTools, useTankRows } from '@/features/shifts/shiftDialogParts';
import { failureOf, shiftNo } from '@/features/shifts/shiftTexts';

export function CloseShiftDialog({ shift, onClose }: { shift: ShiftEntity | null; onClose: () => void }) {
  const { t } = useTranslation();
  const closed = Boolean(shift?.d_close);
  const [rows, setRows, loading, tanks] = useTankRows(shift !== null && !closed);
  const counters = usePumpCounters({ active: shift !== null && !closed, tanks, rows, setRows, closing: true, dataOpen: shift?.data_open });
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    try {
      const outcome = await useShiftStore.getState().closeShiftChecked({ data: rows });
      if (outcome.kind === 'blocked') {
        showErrorToast(blockedCloseText(outcome.blockers));
        return;
      }
      showSuccessToast('shift.closed_successfully');
      if (outcome.failedNozzles.length > 0) showErrorToast(translate('shift.clear_shift_total_failed', { nozzles: outcome.failedNozzles.join(', ') }));
      onClose();
    } catch (e) {
      showErrorToast(failureOf(e));
    } finally {
      setSaving(false);
    }
  };
  if (!shift) return null;
  return (
    <Dialog
      visible
      onHide={onClose}
      modal
      maximized
      header={closed ? t('shift.shift_view') : `${t('shift.close_shift')}: ${shiftNo(shift.id)}`}
      className="kv-shift-dialog"
    >
      {closed ? (
        <>
          <ReadingsTable rows={shift.data_open} title={t('shift.opening_readings')} />
          {shift.d_close && <ReadingsTable rows={shift.data_close ?? []} title={t('shift.closing_readings')} />}
          <div className="kv-form-buttons">
            <Button type="button" label={t('control.close')} onClick={onClose} />
          </div>
        </>
      ) : (
        <>
          <p className="kv-negative">{t('shift.close_shift_warning', { id: shiftNo(shift.id) })}</p>
          <CounterTools {...counters} />
          <ReadingsTable rows={rows} onChange={setRows} />
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
            <Button type="button" severity="danger" label={t(saving ? 'control.loading' : 'shift.close_shift')} disabled={saving || loading || rows.length === 0} onClick={() => void submit()} />
          </div>
        </>
      )}
    </Dialog>
  );
}
