// The user forms' rules and fields: roles, phone, password.
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { RoleType } from '@/api/records';
import { useEntityForm } from '@/components/EntityForm';
import { toneClass } from '@/components/tone';
import { USER_ROLES } from '@/features/users/userRules';
import '@/features/equipment/equipment.css';


const roleList = z.array(z.enum(['Administrator', 'Manager', 'Seller', 'Operator', 'Remote'])).default([]);

const phoneText = z.string().nullable().optional().transform((v) => v?.trim() ?? '');

export const createSchema = z.object({
  full_name: z.string().trim().min(1, 'user_page.full_name_required'),
  username: z.string().trim().min(1, 'user_page.username_required'),
  phone_number: phoneText,
  password: z.string().min(1, 'user_page.password_required'),
  roles: roleList,
});

export const updateSchema = z.object({
  id: z.string(),
  full_name: z.string().trim().min(1, 'user_page.full_name_required'),
  phone_number: phoneText,
  roles: roleList,
});

export const passwordSchema = z.object({ id: z.string(), password: z.string().min(1, 'user_page.password_required') });

export function RoleChecks() {
  const { t } = useTranslation();
  const { watch, setValue } = useEntityForm();
  const roles = (watch('roles') as RoleType[] | undefined) ?? [];
  const toggle = (role: RoleType) =>
    setValue('roles', roles.includes(role) ? roles.filter((r) => r !== role) : [...roles, role], { shouldDirty: true });
  return (
    <fieldset className="kv-field kv-role-checks">
      <legend>{t('user_page.roles')}</legend>
      {USER_ROLES.map((role) => (
        <label key={role} className="kv-switch">
          <input type="checkbox" checked={roles.includes(role)} onChange={() => toggle(role)} /> {t(`lists.role_type.${role}`)}
        </label>
      ))}
    </fieldset>
  );
}

export function PasswordField({ name, label, placeholder }: { name: string; label: string; placeholder: string }) {
  const { t } = useTranslation();
  const { register, formState } = useEntityForm();
  const error = formState.errors[name]?.message;
  return (
    <div className="kv-field">
      <label htmlFor={`f-${name}`}>{t(label)}</label>
      <input id={`f-${name}`} className="p-inputtext" type="password" autoComplete="new-password" placeholder={t(placeholder)} {...register(name)} />
      {typeof error === 'string' && (
        <small className="kv-field-error" role="alert">
          {t(error)}
        </small>
      )}
    </div>
  );
}

export function RoleBadges({ roles }: { roles: RoleType[] }) {
  const { t } = useTranslation();
  return (
    <span className="kv-row-tools">
      {roles.map((r) => (
        <span key={r} className={toneClass('blue')}>
          {t(`lists.role_type.${r}`)}
        </span>
      ))}
    </span>
  );
}
