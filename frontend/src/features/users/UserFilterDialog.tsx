// The filter of the user list: text and roles.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { RoleType } from '@/api/records';
import { toneClass } from '@/components/tone';
import { USER_ROLES, type UserFilter } from '@/features/users/userRules';
import '@/features/equipment/equipment.css';


export function UserFilterDialog({ open, value, onApply, onClose }: { open: boolean; value: UserFilter; onApply: (f: UserFilter) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [work, setWork] = useState<UserFilter>(value);
  useEffect(() => {
    if (open) setWork(value);
  }, [open, value]);
  const toggle = (role: RoleType) =>
    setWork((w) => ({ ...w, roles: w.roles.includes(role) ? w.roles.filter((r) => r !== role) : [...w.roles, role] }));
  const empty = !work.search && work.roles.length === 0 && !value.search && value.roles.length === 0;
  return (
    <Dialog visible={open} onHide={onClose} header={t('user_page.filters')} modal className="kv-filter-dialog">
      <label className="kv-field">
        <span>{t('user_page.search')}</span>
        <input
          className="p-inputtext"
          value={work.search}
          placeholder={t('user_page.search_placeholder')}
          onChange={(e) => setWork((w) => ({ ...w, search: e.target.value }))}
        />
      </label>
      <fieldset className="kv-field">
        <legend>{t('user_page.roles')}</legend>
        {USER_ROLES.map((role) => (
          <label key={role} className="kv-switch">
            <input type="checkbox" checked={work.roles.includes(role)} onChange={() => toggle(role)} /> {t(`lists.role_type.${role}`)}
          </label>
        ))}
        <span className="kv-row-tools">
          {work.roles.map((role) => (
            <button key={role} type="button" className={toneClass('blue')} onClick={() => toggle(role)}>
              {t(`lists.role_type.${role}`)} ×
            </button>
          ))}
        </span>
      </fieldset>
      <div className="kv-form-buttons">
        <Button
          type="button"
          text
          label={t('user_page.reset')}
          disabled={empty}
          onClick={() => {
            onApply({ search: '', roles: [] });
            onClose();
          }}
        />
        <Button type="button" outlined label={t('user_page.cancel')} onClick={onClose} />
        <Button
          type="button"
          label={t('user_page.apply')}
          onClick={() => {
            onApply(work);
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}
