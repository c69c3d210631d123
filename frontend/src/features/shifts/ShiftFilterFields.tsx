// The fields of the shift list filters: the user who opened the shift and the opening days.
import { useTranslation } from 'react-i18next';
import type { UserEntity } from '@/api/records';

/** The filters as the fields hold them; "" is no choice. */
export interface ShiftFilterForm {
  userId: string;
  dateStart: string;
  dateEnd: string;
}

export const NO_SHIFT_FILTERS: ShiftFilterForm = { userId: '', dateStart: '', dateEnd: '' };

export function ShiftFilterFields({ users, value, onChange }: { users: readonly UserEntity[]; value: ShiftFilterForm; onChange: (next: ShiftFilterForm) => void }) {
  const { t } = useTranslation();
  return (
    <>
      <label className="kv-field">
        <span>{t('shift.user')}</span>
        <select aria-label={t('shift.user')} value={value.userId} onChange={(e) => onChange({ ...value, userId: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {users.map((u) => (
            <option key={u.id} value={u.id ?? ''}>
              {u.full_name || u.username}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('shift.date_range_start')}</span>
        <input type="date" value={value.dateStart} max={value.dateEnd || undefined} onChange={(e) => onChange({ ...value, dateStart: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('shift.date_range_end')}</span>
        <input type="date" value={value.dateEnd} min={value.dateStart || undefined} onChange={(e) => onChange({ ...value, dateEnd: e.target.value })} />
      </label>
    </>
  );
}
