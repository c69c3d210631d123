// The sync tab of the settings screen: pairing with the portal (by code or through the three-step
// wizard), the server's base address, the engine's controls and state, and the danger zone.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { transport } from '@/app/transport';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { SettingsSection as Section } from '@/features/settings/SettingsSection';
import { paths } from '@/shell/paths';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { setSyncStateListener, useSyncStore } from '@/stores/syncStore';
import { useUserStore } from '@/stores/userStore';
import { syncStateTone } from '@/features/settings/syncModel';
import { useSyncSetupStore, type DeviceDrop } from '@/features/settings/syncSetupStore';
import { CodeDialog } from '@/features/settings/SyncCodeDialog';
import { SetupWizard } from '@/features/settings/SyncSetupWizard';
import { ProgressDialog } from '@/features/settings/SyncProgressDialog';
import { SyncConnection, SyncDangerZone, SyncStatusSection } from '@/features/settings/SyncSections';

export function SyncTab() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const fetchConfig = useDeviceConfigStore((s) => s.fetchDeviceConfig);
  const updateConfig = useDeviceConfigStore((s) => s.updateDeviceConfig);
  const { status, refresh, result, reset: resetProgress } = useSyncStore();
  const logout = useUserStore((s) => s.logout);
  const [codeOpen, setCodeOpen] = useState(false);
  const [wizardOpen, setWizardOpen] = useState(false);
  const [progressOpen, setProgressOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [editingBase, setEditingBase] = useState(false);
  const [baseText, setBaseText] = useState('');
  const [confirm, setConfirm] = useState<DeviceDrop | null>(null);
  const [dangerBusy, setDangerBusy] = useState<DeviceDrop | null>(null);
  const baseInput = useRef<HTMLInputElement>(null);

  const fetchStatus = useCallback(async () => {
    setLoading(true);
    await refresh();
    setLoading(false);
  }, [refresh]);
  const openProgress = useCallback(() => {
    resetProgress();
    setProgressOpen(true);
  }, [resetProgress]);

  useEffect(() => {
    void fetchConfig();
    void fetchStatus();
    const later = setTimeout(() => void fetchStatus(), 1500);
    setSyncStateListener(() => void refresh());
    let unlisten: (() => void) | null = null;
    void transport()
      .listen('device:registered', () => {
        setCodeOpen(false);
        setWizardOpen(false);
        openProgress();
        void fetchConfig().then(() => fetchStatus());
      })
      .then((u) => (unlisten = u))
      .catch(() => undefined);
    return () => {
      clearTimeout(later);
      setSyncStateListener(null);
      unlisten?.();
    };
  }, [fetchConfig, fetchStatus, refresh, openProgress]);
  useEffect(() => {
    if (result) void refresh();
  }, [result, refresh]);

  const afterPairing = async (key: string, company: string) => {
    showSuccessToast(t(key, { company }));
    setCodeOpen(false);
    setWizardOpen(false);
    openProgress();
    await fetchConfig();
    await fetchStatus();
  };
  const saveBase = async () => {
    if (!config) return;
    const saved = await updateConfig({ ...config, base_url: baseText.trim() ? baseText.trim() : null });
    if (saved) {
      showSuccessToast('sync_settings.config_saved');
      setEditingBase(false);
    } else {
      showErrorToast('sync_settings.config_save_failed');
    }
  };
  const runDanger = async (which: DeviceDrop) => {
    setConfirm(null);
    setDangerBusy(which);
    try {
      await useSyncSetupStore.getState().dropDevice(which);
      await logout();
      navigate(paths.login(), { replace: true });
    } catch (e) {
      showErrorToast(failureText(e));
      setDangerBusy(null);
    }
  };

  const configured = !!(config?.is_registered && config?.device_token);
  const tone = syncStateTone(status?.state);
  return (
    <div className="kv-settings-tab" data-testid="sync-tab">
      <Section title={t('sync_settings.portal_title')} description={t('sync_settings.portal_description')} testId="sync-portal">
        <span className={`kv-pill ${configured ? 'kv-pill-ok' : ''}`} data-testid="sync-pairing-state">
          {configured ? t('sync_settings.configured') : t('sync_settings.not_configured')}
        </span>
        <div className="kv-form-buttons">
          <Button type="button" data-testid="sync-open-code" label={t('sync_settings.connect_by_code')} onClick={() => setCodeOpen(true)} />
          <Button type="button" text label={t('sync_settings.advanced_setup')} onClick={() => setWizardOpen(true)} />
        </div>
      </Section>

      <Section title={t('sync_settings.api_server')} description={t('sync_settings.api_server_description')} testId="sync-api-server">
        {editingBase ? (
          <div className="kv-inline-edit">
            <InputText
              ref={baseInput}
              autoFocus
              value={baseText}
              placeholder="https://cloud.example.com"
              onChange={(e) => setBaseText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void saveBase();
                if (e.key === 'Escape') setEditingBase(false);
              }}
            />
            <Button type="button" label={t('sync_settings.save')} onClick={() => void saveBase()} />
            <Button type="button" text icon="pi pi-times" aria-label={t('sync_settings.cancel')} onClick={() => setEditingBase(false)} />
            <small className="kv-muted">{t('sync_settings.api_server_hint')}</small>
          </div>
        ) : (
          <div className="kv-inline-edit">
            {config?.base_url ? <code>{config.base_url}</code> : <em>{t('sync_settings.by_default')}</em>}
            <Button
              type="button"
              text
              label={t('sync_settings.edit')}
              onClick={() => {
                setBaseText(config?.base_url ?? '');
                setEditingBase(true);
              }}
            />
          </div>
        )}
      </Section>

      {config?.is_registered && (
        <>
          <SyncConnection config={config} tone={tone} fetchStatus={fetchStatus} />
          <SyncStatusSection status={status} tone={tone} loading={loading} onRefresh={() => void fetchStatus()} />
          <SyncDangerZone busy={dangerBusy} onAsk={setConfirm} />
        </>
      )}

      <CodeDialog open={codeOpen} onClose={() => setCodeOpen(false)} onPaired={(company) => void afterPairing('sync_settings.paired', company)} />
      <SetupWizard open={wizardOpen} onClose={() => setWizardOpen(false)} onDone={(company) => void afterPairing('sync_settings.setup_done', company)} />
      <ProgressDialog open={progressOpen} onClose={() => setProgressOpen(false)} />
      <ConfirmDialog
        open={confirm !== null}
        title={confirm === 'unpair' ? t('sync_settings.unpair_title') : t('sync_settings.wipe_title')}
        description={confirm === 'unpair' ? t('sync_settings.unpair_confirm') : t('sync_settings.factory_reset_confirm')}
        confirmLabel={confirm === 'unpair' ? t('sync_settings.unpair') : t('sync_settings.factory_reset')}
        cancelLabel={t('sync_settings.cancel')}
        confirmSeverity="danger"
        onConfirm={() => confirm && void runDanger(confirm)}
        onCancel={() => setConfirm(null)}
      />
    </div>
  );
}

export default SyncTab;
