// The filter dialog of the shift list.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { UserEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { useShiftStore } from '@/features/shifts/store';
import type { ShiftListFilters } from '@/features/shifts/shiftModel';
import { ShiftFilterFields } from '@/features/shifts/ShiftFilterFields';
import { failureOf } from '@/features/shifts/shiftTexts';

export function ShiftFilters({ open, onClose, users, value }: { open: boolean; onClose: () => void; users: UserEntity[]; value: ShiftListFilters }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<ShiftListFilters>(value);
  useEffect(() => {
    if (open) setForm(value);
  }, [open, value]);
  const apply = (filters: ShiftListFilters) => {
    void useShiftStore.getState().loadShifts({ filters }).catch((e: unknown) => showErrorToast(failureOf(e)));
    onClose();
  };
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('control.filters')} className="kv-filter-dialog">
      <ShiftFilterFields
        users={users}
        value={{ userId: form.user_id ?? '', dateStart: form.date_start ?? '', dateEnd: form.date_end ?? '' }}
        onChange={(f) => setForm({ user_id: f.userId || null, date_start: f.dateStart || null, date_end: f.dateEnd || null })}
      />
      <div className="kv-form-buttons">
        <Button type="button" text label={t('control.clear_filters')} onClick={() => apply({})} />
        <Button type="button" label={t('control.apply')} onClick={() => apply(form)} />
      </div>
    </Dialog>
  );
}
