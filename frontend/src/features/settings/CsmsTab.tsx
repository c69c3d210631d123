// The charging-service tab of the settings screen: the switch, the service's address and API key,
// their check and save (which connects or disconnects the till), the connection's state, and the
// one-step set-up from a login and password (the core creates and stores the key).
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { SettingsSection as Section } from '@/features/settings/SettingsSection';
import type { CsmsConnectionStatus } from '@/api/records';
import { useCsmsSettingsStore } from '@/features/settings/store';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { formatDateTime } from '@/lib/format';

const failedStatus = (error: string): CsmsConnectionStatus => ({
  connected: false,
  server_version: null,
  charge_points_online: 0,
  last_check: formatDateTime(new Date()),
  error,
});

function QuickSetupDialog({ open, onClose, onDone }: { open: boolean; onClose: () => void; onDone: (url: string, status: CsmsConnectionStatus, key: string) => void }) {
  const { t } = useTranslation();
  const [url, setUrl] = useState('');
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    if (!url || !login || !password) {
      setError(t('csms_settings.fill_all'));
      return;
    }
    setBusy(true);
    try {
      const answer = await useCsmsSettingsStore.getState().quickSetup(url, login, password);
      if (answer.success && answer.connection_status) {
        setPassword('');
        onDone(url.replace(/\/+$/, ''), answer.connection_status, answer.api_key_name ?? 'DRVT');
        onClose();
      } else {
        const text = answer.error || t('csms_settings.unknown_error');
        setError(text);
        showErrorToast(text);
      }
    } catch (e) {
      setError(failureText(e));
      showErrorToast(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      visible={open}
      onHide={() => {
        setError(null);
        onClose();
      }}
      header={t('csms_settings.quick_title')}
      modal
      data-testid="csms-quick-dialog"
    >
      <p className="kv-muted">{t('csms_settings.quick_hint')}</p>
      <label className="kv-field">
        {t('csms_settings.url')}
        <InputText value={url} onChange={(e) => setUrl(e.target.value)} data-testid="csms-quick-url" />
      </label>
      <label className="kv-field">
        {t('csms_settings.login')}
        <InputText value={login} placeholder={t('csms_settings.login_placeholder')} onChange={(e) => setLogin(e.target.value)} data-testid="csms-quick-login" />
      </label>
      <label className="kv-field">
        {t('csms_settings.password')}
        <InputText type="password" value={password} placeholder={t('csms_settings.password_placeholder')} onChange={(e) => setPassword(e.target.value)} data-testid="csms-quick-password" />
      </label>
      {error && <p className="kv-field-error">{error}</p>}
      <Button
        type="button"
        label={busy ? t('csms_settings.quick_busy') : t('csms_settings.quick_run')}
        disabled={busy || !url || !login || !password}
        onClick={() => void run()}
        data-testid="csms-quick-run"
      />
      <small className="kv-muted">{t('csms_settings.quick_key_hint')}</small>
    </Dialog>
  );
}

export function CsmsTab() {
  const { t } = useTranslation();
  const { deviceConfig, fetchDeviceConfig, updateDeviceConfig } = useDeviceConfigStore();
  const [enabled, setEnabled] = useState(false);
  const [url, setUrl] = useState('');
  const [apiKey, setApiKey] = useState('');
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<CsmsConnectionStatus | null>(null);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [quickOpen, setQuickOpen] = useState(false);
  const checkRound = useRef(0);

  useEffect(() => {
    if (!deviceConfig) void fetchDeviceConfig();
  }, [deviceConfig, fetchDeviceConfig]);
  useEffect(() => {
    if (!deviceConfig) return;
    setEnabled(Boolean(deviceConfig.csms_enabled));
    setUrl(deviceConfig.csms_url ?? '');
    setApiKey(deviceConfig.csms_api_key ?? '');
  }, [deviceConfig]);

  // The stored settings are checked once when the tab shows them; a check whose inputs changed
  // before it answered is dropped.
  useEffect(() => {
    if (!enabled || !url || !apiKey || status) return;
    const round = ++checkRound.current;
    useCsmsSettingsStore
      .getState()
      .testConnection(url, apiKey)
      .then((s) => round === checkRound.current && setStatus(s))
      .catch((e) => round === checkRound.current && setStatus(failedStatus(failureText(e))));
  }, [enabled, url, apiKey, status]);

  const show = (ok: boolean, text: string) => {
    setMessage({ ok, text });
    if (ok) showSuccessToast(text);
    else showErrorToast(text);
  };

  const test = async () => {
    if (!url || !apiKey) {
      show(false, t('csms_settings.fill_url_key'));
      return;
    }
    setStatus(null);
    setTesting(true);
    ++checkRound.current;
    try {
      const answer = await useCsmsSettingsStore.getState().testConnection(url, apiKey);
      setStatus(answer);
      if (answer.connected)
        show(true, t('csms_settings.test_ok', { version: answer.server_version ?? '?', count: answer.charge_points_online }));
      else show(false, answer.error || t('csms_settings.test_failed'));
    } catch (e) {
      setStatus(failedStatus(failureText(e)));
      show(false, t('csms_settings.test_error'));
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    if (!deviceConfig) {
      show(false, t('csms_settings.no_config'));
      return;
    }
    setSaving(true);
    try {
      const stored = await updateDeviceConfig({ ...deviceConfig, csms_enabled: enabled, csms_url: url || null, csms_api_key: apiKey || null });
      if (!stored) throw new Error(useDeviceConfigStore.getState().error ?? 'save failed');
      if (enabled && url && apiKey) {
        const answer = await useCsmsSettingsStore.getState().connect();
        setStatus(answer);
        if (answer.connected) show(true, t('csms_settings.saved_connected'));
        else show(false, t('csms_settings.saved_not_connected', { error: answer.error ?? '?' }));
      } else {
        await useCsmsSettingsStore.getState().disconnect();
        setStatus(null);
        show(true, enabled ? t('csms_settings.saved_incomplete') : t('csms_settings.disabled'));
      }
    } catch {
      show(false, t('csms_settings.save_error'));
    } finally {
      setSaving(false);
    }
  };

  const configured = enabled && apiKey !== '';
  return (
    <div data-testid="csms-tab">
      <Section title={t('csms_settings.title')} description={t('csms_settings.description')} testId="csms-connection">
        <div className="kv-page-tools">
          <span className={`kv-badge ${configured ? 'kv-tone-success' : 'kv-tone-neutral'}`} data-testid="csms-configured">
            {configured ? t('csms_settings.configured') : t('csms_settings.not_configured')}
          </span>
          <Button type="button" outlined label={t('csms_settings.quick_setup')} onClick={() => setQuickOpen(true)} data-testid="csms-quick-open" />
        </div>
        <label className="kv-check">
          <input type="checkbox" checked={enabled} onChange={(e) => setEnabled(e.target.checked)} data-testid="csms-enabled" />
          {t('csms_settings.enabled')}
          <small className="kv-muted"> {t('csms_settings.enabled_hint')}</small>
        </label>
        {enabled ? (
          <>
            <label className="kv-field">
              {t('csms_settings.url')}
              <InputText id="csms-url" type="url" value={url} placeholder={t('csms_settings.url_hint')} onChange={(e) => setUrl(e.target.value)} />
              <small className="kv-muted">{t('csms_settings.url_hint')}</small>
            </label>
            <label className="kv-field">
              {t('csms_settings.api_key')}
              <InputText id="csms-api-key" type="password" value={apiKey} placeholder="csms_…" onChange={(e) => setApiKey(e.target.value)} />
              <small className="kv-muted">{t('csms_settings.api_key_hint')}</small>
            </label>
            <div className="kv-form-buttons">
              <Button type="button" outlined label={t('csms_settings.test')} disabled={testing || !url || !apiKey} onClick={() => void test()} data-testid="csms-test" />
              <Button type="button" label={t('csms_settings.save')} disabled={saving} onClick={() => void save()} data-testid="csms-save" />
            </div>
          </>
        ) : (
          deviceConfig?.csms_enabled && (
            <Button type="button" label={t('csms_settings.save_disable')} disabled={saving} onClick={() => void save()} data-testid="csms-save" />
          )
        )}
        {message && (
          <p className={message.ok ? 'kv-tone-success' : 'kv-tone-danger'} data-testid="csms-message">
            {message.text}
          </p>
        )}
      </Section>
      {enabled && (
        <Section title={t('csms_settings.status_title')} description={t('csms_settings.status_description')} testId="csms-status">
          {!status ? (
            <p className="kv-muted">{t('csms_settings.checking')}</p>
          ) : (
            <>
              <div className={status.connected ? 'kv-tone-success' : 'kv-tone-danger'} data-testid="csms-status-box" data-connected={status.connected}>
                {status.connected ? t('csms_settings.connected') : t('csms_settings.not_connected')}
                {!status.connected && status.error && <div>{status.error}</div>}
              </div>
              {status.server_version && (
                <div>
                  {t('csms_settings.server_version')}: v{status.server_version}
                </div>
              )}
              <div>
                {t('csms_settings.online')}: <span data-testid="csms-online">{status.charge_points_online}</span>
              </div>
              {status.last_check && (
                <div>
                  {t('csms_settings.last_check')}: {status.last_check}
                </div>
              )}
            </>
          )}
        </Section>
      )}
      <QuickSetupDialog
        open={quickOpen}
        onClose={() => setQuickOpen(false)}
        onDone={(newUrl, newStatus, keyName) => {
          setEnabled(true);
          setUrl(newUrl);
          void fetchDeviceConfig();
          setStatus(newStatus);
          show(true, t('csms_settings.quick_done', { keyName }));
        }}
      />
    </div>
  );
}
