// The charging service's login form, shared by the login screen of the "csms" mode and the dialog
// the sidebar opens: the service's address comes from the device configuration; a successful
// login turns the till to the "csms" mode, loads the charge points and opens their list.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { useCsmsLoginStore } from '@/features/ev/stores';
import { paths } from '@/shell/paths';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useSettingsStore } from '@/stores/settingsStore';

const LAST_LOGIN_KEY = 'lastCsmsLogin';

/** `url`: the service's address, null while unknown or not set up; `onDone`: after a login. */
export function CsmsLoginForm({ url, onDone }: { url: string | null; onDone?: () => void }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [login, setLogin] = useState(() => localStorage.getItem(LAST_LOGIN_KEY) ?? '');
  const [password, setPassword] = useState('');
  const logIn = useCsmsModeStore((s) => s.login);
  const loading = useCsmsModeStore((s) => s.loading);
  const error = useCsmsModeStore((s) => s.error);

  const valid = login.length >= 1 && login.length <= 50 && password.length >= 1 && password.length <= 128;
  const submit = async () => {
    if (!url || !valid) return;
    localStorage.setItem(LAST_LOGIN_KEY, login);
    const answer = await logIn(url, login, password);
    if (!answer?.success) return;
    useSettingsStore.getState().setAppMode('csms');
    await useCsmsLoginStore.getState().loadChargePoints().catch((e) => console.error('[CSMS Mode] Failed to load initial data:', e));
    onDone?.();
    navigate(paths.evStations());
  };

  return (
    <form
      className="kv-csms-login"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <p className="kv-muted" data-testid="csms-login-server">
        {t('csms_settings.server')}: {url ?? '—'}
      </p>
      <label className="kv-field">
        {t('csms_settings.login')}
        <InputText value={login} disabled={loading} autoComplete="username" placeholder={t('csms_settings.login_placeholder')} onChange={(e) => setLogin(e.target.value)} />
      </label>
      <label className="kv-field">
        {t('csms_settings.password')}
        <InputText
          type="password"
          value={password}
          disabled={loading}
          autoComplete="current-password"
          placeholder={t('csms_settings.password_placeholder')}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      {error && (
        <div className="kv-field-error" role="alert">
          {t(error)}
        </div>
      )}
      <Button type="submit" label={loading ? t('csms_settings.connecting') : t('csms_settings.login_button')} disabled={loading || !valid || !url} />
    </form>
  );
}
