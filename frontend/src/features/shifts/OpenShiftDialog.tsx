// Opens a shift with the tank readings.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { useUserStore } from '@/stores/userStore';
import { useShiftStore } from '@/features/shifts/store';
import { usePumpCounters } from '@/features/shifts/pumpCounters';
import { ReadingsTable } from '@/features/shifts/ReadingsTable';
import { CounterTools, useTankRows } from '@/features/shifts/shiftDialogParts';
import { failureOf } from '@/features/shifts/shiftTexts';

export function OpenShiftDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const user = useUserStore((s) => s.currentUser);
  const [rows, setRows, loading, tanks] = useTankRows(open);
  const counters = usePumpCounters({ active: open, tanks, rows, setRows, closing: false });
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    try {
      await useShiftStore.getState().openShift({ data: rows });
      showSuccessToast('shift.opened_successfully');
      onClose();
    } catch (e) {
      showErrorToast(failureOf(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible={open} onHide={onClose} modal maximized header={t('shift.open_shift')} className="kv-shift-dialog">
      <p className="kv-note">{t('shift.open_shift_warning')}</p>
      <CounterTools {...counters} />
      <ReadingsTable rows={rows} onChange={setRows} title={`${t('shift.current_shift')}: ${user?.full_name || t('shift.unknown_user')}`} />
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" severity="success" label={t(saving ? 'control.loading' : 'shift.open_shift')} disabled={saving || loading || rows.length === 0} onClick={() => void submit()} />
      </div>
    </Dialog>
  );
}
