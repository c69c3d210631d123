// The profile screen over the logged-in user.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { useUserStore } from '@/stores/userStore';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';

export const profileSchema = z.object({
  full_name: z.string().min(2, 'profile.name_min_length').max(50, 'profile.name_max_length'),
  phone_number: z.string().optional(),
  password: z
    .string()
    .max(50, 'profile.password_max_length')
    .refine((v) => v === '' || v.length >= 6, 'profile.password_min_length'),
});

export function ProfilePage() {
  const { t } = useTranslation();
  const user = useUserStore((s) => s.currentUser);
  const updateUser = useUserStore((s) => s.updateUser);
  const initial = useMemo(() => ({ full_name: user?.full_name ?? '', phone_number: user?.phone_number ?? '', password: '' }), [user]);
  const [form, setForm] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const changed = JSON.stringify(form) !== JSON.stringify(initial);
  if (!user) return null;

  // A new password is set by change_user_password, which Administrators and Managers may call;
  // other users are not offered the field.
  const mayChangePassword = user.roles.includes('Administrator') || user.roles.includes('Manager');
  const detailsChanged = form.full_name !== initial.full_name || form.phone_number !== initial.phone_number;

  const save = async () => {
    const parsed = profileSchema.safeParse(form);
    if (!parsed.success) {
      setError(parsed.error.issues[0]?.message ?? 'error.validation_failed');
      return;
    }
    setError(null);
    try {
      if (detailsChanged || !user.id) {
        await updateUser({
          id: user.id ?? '',
          username: user.username,
          roles: user.roles,
          full_name: parsed.data.full_name,
          phone_number: parsed.data.phone_number ?? '',
        });
      }
      if (parsed.data.password && mayChangePassword && user.id) {
        await useUserStore.getState().changeUserPassword({ id: user.id, password: parsed.data.password });
        setForm((f) => ({ ...f, password: '' }));
      }
      showSuccessToast(user.id ? 'success.data_updated' : 'success.data_created');
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };

  return (
    <div className="kv-screen">
      <h1>{t('profile.title')}</h1>
      <label className="kv-field">
        <span>{t('profile.full_name')}</span>
        <InputText value={form.full_name} onChange={(e) => setForm({ ...form, full_name: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('profile.phone_number')}</span>
        <InputText value={form.phone_number} onChange={(e) => setForm({ ...form, phone_number: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('profile.username')}</span>
        <InputText value={user.username} disabled />
        <small className="kv-muted">{t('profile.username_cannot_be_changed')}</small>
      </label>
      {mayChangePassword && (
        <label className="kv-field">
          <span>{t('profile.password')}</span>
          <InputText type="password" autoComplete="new-password" value={form.password} onChange={(e) => setForm({ ...form, password: e.target.value })} />
          <small className="kv-muted">{t('profile.leave_blank_to_keep_current_password')}</small>
        </label>
      )}
      {error && <div className="kv-form-error">{t(error)}</div>}
      <Button type="button" label={t('control.save')} disabled={!changed} onClick={() => void save()} />
    </div>
  );
}
