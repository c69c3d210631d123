// The charging service's own login, for the "csms" mode: the service's address comes from the
// device configuration; a successful login connects the till with the session and opens the
// charge points.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { useCsmsLoginStore } from '@/features/ev/stores';
import { paths } from '@/shell/paths';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useSettingsStore } from '@/stores/settingsStore';

const LAST_LOGIN_KEY = 'lastCsmsLogin';

export function CsmsLoginPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const fetchConfig = useDeviceConfigStore((s) => s.fetchDeviceConfig);
  const [url, setUrl] = useState<string | null>(null);
  const [login, setLogin] = useState(() => localStorage.getItem(LAST_LOGIN_KEY) ?? '');
  const [password, setPassword] = useState('');
  const { login: logIn, loading, error } = useCsmsModeStore();

  useEffect(() => {
    void fetchConfig().then((config) => {
      const stored = config?.csms_enabled ? (config.csms_url ?? null) : null;
      if (!stored) navigate(paths.login());
      else setUrl(stored);
    });
  }, [fetchConfig, navigate]);

  const valid = login.length >= 1 && login.length <= 50 && password.length >= 1 && password.length <= 128;
  const submit = async () => {
    if (!url || !valid) return;
    localStorage.setItem(LAST_LOGIN_KEY, login);
    const answer = await logIn(url, login, password);
    if (!answer?.success) return;
    useSettingsStore.getState().setAppMode('csms');
    await useCsmsLoginStore.getState().loadChargePoints().catch((e) => console.error('[CSMS Mode] Failed to load initial data:', e));
    navigate(paths.evStations());
  };

  return (
    <div className="kv-login" data-testid="csms-login-page">
      <div className="kv-login-card">
        <h2>{t('csms_settings.login_title')}</h2>
        <p className="kv-muted">{t('ev_stations.subtitle')}</p>
        <p className="kv-muted">
          {t('csms_settings.server')}: {url ?? '—'}
        </p>
        <label className="kv-field">
          {t('csms_settings.login')}
          <InputText value={login} disabled={loading} placeholder={t('csms_settings.login_placeholder')} onChange={(e) => setLogin(e.target.value)} />
        </label>
        <label className="kv-field">
          {t('csms_settings.password')}
          <InputText
            type="password"
            value={password}
            disabled={loading}
            placeholder={t('csms_settings.password_placeholder')}
            onChange={(e) => setPassword(e.target.value)}
            onKeyDown={(e) => e.key === 'Enter' && void submit()}
          />
        </label>
        {error && <div className="kv-field-error">{t(error)}</div>}
        <Button
          type="button"
          label={loading ? t('csms_settings.connecting') : t('csms_settings.login_button')}
          disabled={loading || !valid || !url}
          onClick={() => void submit()}
        />
        <Button type="button" text label={t('csms_settings.back_to_till')} onClick={() => navigate(paths.login())} />
      </div>
    </div>
  );
}
