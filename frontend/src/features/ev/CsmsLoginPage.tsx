// The charging service's own login, for the "csms" mode started without a session: the service's
// address comes from the device configuration (without it, back to the till's login).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { CsmsLoginForm } from '@/features/ev/CsmsLoginForm';
import { paths } from '@/shell/paths';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';

export function CsmsLoginPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const fetchConfig = useDeviceConfigStore((s) => s.fetchDeviceConfig);
  const [url, setUrl] = useState<string | null>(null);

  useEffect(() => {
    void fetchConfig().then((config) => {
      const stored = config?.csms_enabled ? (config.csms_url ?? null) : null;
      if (!stored) navigate(paths.login());
      else setUrl(stored);
    });
  }, [fetchConfig, navigate]);

  return (
    <div className="kv-login" data-testid="csms-login-page">
      <div className="kv-login-card">
        <h2>{t('csms_settings.login_title')}</h2>
        <p className="kv-muted">{t('ev_stations.subtitle')}</p>
        <CsmsLoginForm url={url} />
        <Button type="button" text label={t('csms_settings.back_to_till')} onClick={() => navigate(paths.login())} />
      </div>
    </div>
  );
}
