// The charging service's login as a dialog over the till (the sidebar's "EV Зарядка (CSMS)"): the
// service's address is read on opening; without one the dialog says where to set it up.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { CsmsLoginForm } from '@/features/ev/CsmsLoginForm';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import '@/kit-theme/kit-overlay.css';

export function CsmsLoginDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const fetchConfig = useDeviceConfigStore((s) => s.fetchDeviceConfig);
  const [url, setUrl] = useState<string | null>(null);
  const [known, setKnown] = useState(false);

  useEffect(() => {
    if (!open) return;
    let gone = false;
    setKnown(false);
    void fetchConfig().then((config) => {
      if (gone) return;
      setUrl(config?.csms_enabled && config.csms_url ? config.csms_url : null);
      setKnown(true);
    });
    return () => {
      gone = true;
    };
  }, [open, fetchConfig]);

  const close = () => {
    useCsmsModeStore.setState({ error: null });
    onClose();
  };

  return (
    <Dialog visible={open} onHide={close} header={t('csms_settings.login_title')} className="kv-csms-login-dialog" style={{ width: 'min(420px, 95vw)' }} data-testid="csms-login-dialog">
      <p className="kv-muted">{t('ev_stations.subtitle')}</p>
      {known && !url && (
        <p className="kv-field-error" role="alert">
          {t('csms_settings.not_set_up')}
        </p>
      )}
      {/* A new form for each opening: the fields start again from the last login name. */}
      {open && <CsmsLoginForm url={url} onDone={close} />}
    </Dialog>
  );
}

export default CsmsLoginDialog;
