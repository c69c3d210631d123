// The sync tab of the settings screen: pairing with the portal (by code or through the three-step
// wizard), the server's base address, the engine's controls and state, and the danger zone.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { transport } from '@/app/transport';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { PairingQr } from '@/features/settings/PairingQr';
import { SettingsSection as Section } from '@/features/settings/SettingsSection';
import { paths } from '@/shell/paths';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { setSyncStateListener, useSyncStore } from '@/stores/syncStore';
import { useUserStore } from '@/stores/userStore';
import type { NamedRef } from '@/api/records';
import { errorSentence } from '@/lib/errorText';
import {
  cooldownSeconds,
  pairingQrText,
  syncSetupApi,
  syncStateTone,
  type PairingMode,
} from '@/features/settings/syncSetupApi';

function ModeChoice({ mode, onChange, withHints }: { mode: PairingMode; onChange: (m: PairingMode) => void; withHints: boolean }) {
  const { t } = useTranslation();
  return (
    <fieldset className="kv-mode-choice">
      <legend>{t('sync_settings.local_data_question')}</legend>
      {(['merge', 'wipe'] as const).map((m) => (
        <label key={m}>
          <input type="radio" name="pairing-mode" value={m} checked={mode === m} onChange={() => onChange(m)} />
          {t(`sync_settings.mode_${m}`)}
          {withHints && <small className="kv-muted"> {t(`sync_settings.mode_${m}_hint`)}</small>}
        </label>
      ))}
    </fieldset>
  );
}

function stateLabelKey(state: string | undefined): string {
  switch (state) {
    case 'Connected':
      return 'sync_settings.state_connected';
    case 'Syncing':
      return 'sync_settings.state_syncing';
    case 'Connecting':
      return 'sync_settings.state_connecting';
    case 'Reconnecting':
      return 'sync_settings.state_reconnecting';
    default:
      return 'sync_settings.state_disconnected';
  }
}

function CodeDialog({ open, onClose, onPaired }: { open: boolean; onClose: () => void; onPaired: (company: string) => void }) {
  const { t } = useTranslation();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const paired = !!(config?.is_registered && config?.device_token);
  const [code, setCode] = useState('');
  const [mode, setMode] = useState<PairingMode>('merge');
  const [ack, setAck] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [cooldownUntil, setCooldownUntil] = useState(0);
  const [secondsLeft, setSecondsLeft] = useState(0);

  useEffect(() => {
    if (!cooldownUntil) return;
    const tick = () => {
      const left = Math.ceil((cooldownUntil - Date.now()) / 1000);
      if (left <= 0) {
        setCooldownUntil(0);
        setSecondsLeft(0);
      } else {
        setSecondsLeft(left);
      }
    };
    tick();
    const timer = setInterval(tick, 500);
    return () => clearInterval(timer);
  }, [cooldownUntil]);

  const close = () => {
    setCode('');
    setError(null);
    setAck(false);
    onClose();
  };
  const needsAck = paired && mode === 'wipe' && !ack;
  const submit = async () => {
    const trimmed = code.trim().toUpperCase();
    if (!trimmed) return setError(t('sync_settings.enter_code'));
    if (needsAck) return setError(t('sync_settings.confirm_wipe'));
    setBusy(true);
    setError(null);
    try {
      const reply = await syncSetupApi.setupByCode(trimmed, mode);
      if (reply.success) {
        setCode('');
        setAck(false);
        onPaired(reply.company_name ?? '');
      } else {
        setError(reply.error ?? t('sync_settings.unknown_error'));
      }
    } catch (e) {
      const text = failureText(e);
      setError(text);
      const wait = cooldownSeconds(text);
      if (wait) setCooldownUntil(Date.now() + wait * 1000);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible={open} onHide={close} header={t('sync_settings.code_title')} modal data-testid="sync-code-dialog">
      <p className="kv-muted">{t('sync_settings.code_hint')}</p>
      {config?.device_uuid && (
        <>
          <div className="kv-dashed" data-testid="sync-pairing-qr">
            <p>{t('sync_settings.qr_hint')}</p>
            <PairingQr text={pairingQrText(config.device_uuid, config.device_name)} label={t('sync_settings.qr_label')} />
            <code>{config.device_uuid}</code>
          </div>
          <div className="kv-divider">{t('sync_settings.or_enter_code')}</div>
        </>
      )}
      <label htmlFor="sync-code">{t('sync_settings.code_label')}</label>
      <InputText
        id="sync-code"
        data-testid="sync-code"
        value={code}
        maxLength={8}
        placeholder="ABCD1234"
        className="kv-mono kv-center"
        onChange={(e) => setCode(e.target.value.toUpperCase())}
      />
      {config?.base_url && <p className="kv-muted">{t('sync_settings.server_used', { url: config.base_url })}</p>}
      <ModeChoice mode={mode} onChange={setMode} withHints />
      {paired && mode === 'wipe' && (
        <div className="kv-warning" data-testid="sync-wipe-warning">
          <p>{t('sync_settings.wipe_warning')}</p>
          <label>
            <input type="checkbox" checked={ack} onChange={(e) => setAck(e.target.checked)} />
            {t('sync_settings.wipe_ack')}
          </label>
        </div>
      )}
      {error && (
        <p className="kv-error" role="alert" data-testid="sync-code-error">
          {errorSentence(error)}
        </p>
      )}
      <div className="kv-form-buttons">
        <Button
          type="button"
          data-testid="sync-code-submit"
          label={cooldownUntil ? t('sync_settings.wait_seconds', { s: secondsLeft }) : t('sync_settings.connect')}
          loading={busy}
          disabled={busy || !!cooldownUntil || !code.trim() || needsAck}
          onClick={() => void submit()}
        />
      </div>
    </Dialog>
  );
}

function SetupWizard({ open, onClose, onDone }: { open: boolean; onClose: () => void; onDone: (company: string) => void }) {
  const { t } = useTranslation();
  const [step, setStep] = useState(1);
  const [server, setServer] = useState('');
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [token, setToken] = useState('');
  const [companies, setCompanies] = useState<NamedRef[]>([]);
  const [company, setCompany] = useState<NamedRef | null>(null);
  const [departments, setDepartments] = useState<NamedRef[]>([]);
  const [department, setDepartment] = useState<NamedRef | null>(null);
  const [mode, setMode] = useState<PairingMode>('merge');
  const url = server.trim() ? server.trim() : null;

  const reset = () => {
    setStep(1);
    setServer('');
    setLogin('');
    setPassword('');
    setError(null);
    setToken('');
    setCompanies([]);
    setCompany(null);
    setDepartments([]);
    setDepartment(null);
  };
  const close = () => {
    reset();
    onClose();
  };
  const chooseCompany = async (choice: NamedRef, accessToken = token) => {
    setCompany(choice);
    setDepartment(null);
    setDepartments([]);
    setBusy(true);
    try {
      const reply = await syncSetupApi.departments(url, accessToken, choice.id);
      if (reply.success) {
        setDepartments(reply.departments);
        if (reply.departments.length === 1) setDepartment(reply.departments[0]);
      } else {
        setError(reply.error ?? t('sync_settings.departments_failed'));
      }
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  const signIn = async () => {
    if (!login || !password) return setError(t('sync_settings.fill_all'));
    setBusy(true);
    setError(null);
    try {
      const reply = await syncSetupApi.login(url, login, password);
      if (reply.success && reply.access_token !== null && reply.access_token !== undefined) {
        setToken(reply.access_token);
        setCompanies(reply.companies);
        setStep(2);
        setBusy(false);
        if (reply.companies.length === 1) await chooseCompany(reply.companies[0], reply.access_token);
      } else {
        setError(reply.error ?? t('sync_settings.auth_error'));
      }
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  const finish = async () => {
    if (!company || !department) return setError(t('sync_settings.choose_company_department'));
    setBusy(true);
    setError(null);
    try {
      const reply = await syncSetupApi.complete({
        serverUrl: url,
        accessToken: token,
        companyId: company.id,
        companyName: company.name,
        departmentId: department.id,
        departmentName: department.name,
        mode,
      });
      if (reply.success) {
        reset();
        onDone(reply.company_name ?? '');
      } else {
        setError(reply.error ?? t('sync_settings.unknown_error'));
      }
    } catch (e) {
      setError(failureText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible={open} onHide={close} header={t('sync_settings.wizard_title')} modal data-testid="sync-wizard">
      <div className="kv-steps" aria-hidden="true">
        {[1, 2, 3].map((n) => (
          <span key={n} className={n <= step ? 'kv-step-on' : 'kv-step-off'} />
        ))}
      </div>
      <p className="kv-muted">{t(`sync_settings.step${step}`)}</p>
      {step === 1 && (
        <div className="kv-form">
          <label htmlFor="sync-server">{t('sync_settings.server_address')}</label>
          <InputText id="sync-server" value={server} placeholder="https://cloud.example.com" onChange={(e) => setServer(e.target.value)} />
          <small className="kv-muted">{t('sync_settings.server_address_hint')}</small>
          <label htmlFor="sync-login">{t('sync_settings.login')}</label>
          <InputText id="sync-login" value={login} placeholder={t('sync_settings.login_placeholder')} onChange={(e) => setLogin(e.target.value)} />
          <label htmlFor="sync-password">{t('sync_settings.password')}</label>
          <InputText
            id="sync-password"
            type="password"
            value={password}
            placeholder={t('sync_settings.password_placeholder')}
            onChange={(e) => setPassword(e.target.value)}
          />
          <Button
            type="button"
            label={busy ? t('sync_settings.signing_in') : t('sync_settings.sign_in')}
            disabled={busy || !login || !password}
            onClick={() => void signIn()}
          />
        </div>
      )}
      {step === 2 && (
        <div className="kv-form">
          <label htmlFor="sync-company">{t('sync_settings.company')}</label>
          <select
            id="sync-company"
            value={company?.id ?? ''}
            onChange={(e) => {
              const choice = companies.find((c) => c.id === e.target.value);
              if (choice) void chooseCompany(choice);
            }}
          >
            <option value="">{t('sync_settings.company_placeholder')}</option>
            {companies.map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
          {departments.length > 0 ? (
            <>
              <label htmlFor="sync-department">{t('sync_settings.department')}</label>
              <select
                id="sync-department"
                value={department?.id ?? ''}
                onChange={(e) => setDepartment(departments.find((d) => d.id === e.target.value) ?? null)}
              >
                <option value="">{t('sync_settings.department_placeholder')}</option>
                {departments.map((d) => (
                  <option key={d.id} value={d.id}>
                    {d.name}
                  </option>
                ))}
              </select>
            </>
          ) : (
            company && !busy && !error && <p className="kv-muted">{t('sync_settings.departments_loading')}</p>
          )}
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('sync_settings.back')} onClick={() => (setStep(1), setError(null))} />
            <Button type="button" label={t('sync_settings.next')} disabled={busy || !company || !department} onClick={() => setStep(3)} />
          </div>
        </div>
      )}
      {step === 3 && (
        <div className="kv-form">
          <dl>
            <dt>{t('sync_settings.company')}</dt>
            <dd>{company?.name}</dd>
            <dt>{t('sync_settings.department')}</dt>
            <dd>{department?.name}</dd>
          </dl>
          <ModeChoice mode={mode} onChange={setMode} withHints={false} />
          <small className="kv-muted">{t('sync_settings.setup_hint')}</small>
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('sync_settings.back')} onClick={() => (setStep(2), setError(null))} />
            <Button
              type="button"
              label={busy ? t('sync_settings.setting_up') : t('sync_settings.setup_and_start')}
              disabled={busy}
              onClick={() => void finish()}
            />
          </div>
        </div>
      )}
      {error && (
        <p className="kv-error" role="alert">
          {errorSentence(error)}
        </p>
      )}
    </Dialog>
  );
}

function ProgressDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const { progress, result, conflicts } = useSyncStore();
  const done = result as { pushed?: number; pulled?: number; conflicts?: number } | null;
  const phaseKey = ['scan', 'pull', 'push'].includes(progress?.phase ?? '') ? `sync_settings.phase_${progress?.phase}` : 'sync_settings.phase_connecting';
  const total = progress?.total ?? 0;
  const percent = total > 0 ? Math.round(((progress?.done ?? 0) * 100) / total) : 10;
  const shown = (conflicts as { entity_type?: string; entity_id?: string }[]).slice(0, 5);
  return (
    <Dialog
      visible={open}
      onHide={onClose}
      header={done ? t('sync_settings.progress_done') : t('sync_settings.progress_title')}
      modal
      data-testid="sync-progress"
    >
      <p>{done ? t('sync_settings.progress_done_text') : t('sync_settings.progress_running_text')}</p>
      {!done && (
        <div>
          <div>{t(phaseKey)}</div>
          {total > 0 && (
            <div>
              {progress?.done ?? 0} / {total}
            </div>
          )}
          <progress max={100} value={percent} />
          {progress?.entity_type && <code>{progress.entity_type}</code>}
        </div>
      )}
      {done && (
        <div className="kv-tiles">
          <div>
            {t('sync_settings.pushed')}: {done.pushed ?? 0}
          </div>
          <div>
            {t('sync_settings.pulled')}: {done.pulled ?? 0}
          </div>
          <div className={(done.conflicts ?? 0) > 0 ? 'kv-warning' : ''}>
            {t('sync_settings.conflicts')}: {done.conflicts ?? 0}
          </div>
        </div>
      )}
      {conflicts.length > 0 && (
        <div>
          <p>{t('sync_settings.conflicts_intro')}</p>
          <ul>
            {shown.map((c, i) => (
              <li key={i}>
                {c.entity_type} · {(c.entity_id ?? '').slice(0, 8)}
              </li>
            ))}
          </ul>
          {conflicts.length > 5 && <p>{t('sync_settings.more_conflicts', { count: conflicts.length - 5 })}</p>}
        </div>
      )}
      {!done && <small className="kv-muted">{t('sync_settings.background_hint')}</small>}
      <div className="kv-form-buttons">
        <Button type="button" label={done ? t('sync_settings.done') : t('sync_settings.close')} onClick={onClose} />
      </div>
    </Dialog>
  );
}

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
  const [forcing, setForcing] = useState(false);
  const [editingBase, setEditingBase] = useState(false);
  const [baseText, setBaseText] = useState('');
  const [confirm, setConfirm] = useState<'reset' | 'unpair' | null>(null);
  const [dangerBusy, setDangerBusy] = useState<'reset' | 'unpair' | null>(null);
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
  const engineAction = async (work: () => Promise<unknown>, okKey: string, delay = 0) => {
    try {
      await work();
      showSuccessToast(okKey);
      setTimeout(() => void fetchStatus(), delay);
    } catch (e) {
      showErrorToast(failureText(e));
    }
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
  const runDanger = async (which: 'reset' | 'unpair') => {
    setConfirm(null);
    setDangerBusy(which);
    try {
      await (which === 'reset' ? syncSetupApi.resetLocalData() : syncSetupApi.unpair());
      await logout();
      navigate(paths.login(), { replace: true });
    } catch (e) {
      showErrorToast(failureText(e));
      setDangerBusy(null);
    }
  };

  const configured = !!(config?.is_registered && config?.device_token);
  const state = status?.state;
  const tone = syncStateTone(state);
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
          <Section title={t('sync_settings.connection')} description={t('sync_settings.connection_description')} testId="sync-connection">
            {config.server_url ? (
              <>
                <dl>
                  <dt>{t('sync_settings.server')}</dt>
                  <dd data-testid="sync-server-url">{config.server_url}</dd>
                  {config.company_name && (
                    <>
                      <dt>{t('sync_settings.company')}</dt>
                      <dd data-testid="sync-company">{config.company_name}</dd>
                    </>
                  )}
                  {config.device_id && (
                    <>
                      <dt>{t('sync_settings.device_id')}</dt>
                      <dd>{config.device_id}</dd>
                    </>
                  )}
                </dl>
                <div className="kv-form-buttons">
                  <Button type="button" label={t('sync_settings.start')} onClick={() => void engineAction(syncSetupApi.connect, 'sync_settings.started')} />
                  <Button type="button" outlined label={t('sync_settings.stop')} onClick={() => void engineAction(syncSetupApi.disconnect, 'sync_settings.stopped')} />
                  <Button
                    type="button"
                    label={t('sync_settings.sync_now')}
                    disabled={forcing || tone !== 'ok'}
                    onClick={() => {
                      setForcing(true);
                      void engineAction(syncSetupApi.force, 'sync_settings.forced', 800).finally(() => setForcing(false));
                    }}
                  />
                </div>
              </>
            ) : (
              <>
                <p>{t('sync_settings.not_set_up')}</p>
                <p className="kv-muted">{t('sync_settings.not_set_up_hint')}</p>
              </>
            )}
          </Section>

          <Section title={t('sync_settings.status_title')} description={t('sync_settings.status_description')} testId="sync-status">
            <Button
              type="button"
              text
              icon={`pi pi-refresh${loading ? ' pi-spin' : ''}`}
              aria-label={t('sync_settings.refresh')}
              onClick={() => void fetchStatus()}
            />
            {status ? (
              <>
                <div className={`kv-sync-box kv-sync-${tone}`} data-testid="sync-state">
                  <i className={`pi ${tone === 'ok' ? 'pi-check' : tone === 'busy' ? 'pi-spinner pi-spin' : 'pi-times'}`} />
                  {t(stateLabelKey(state))}
                </div>
                <dl>
                  <dt>{t('sync_settings.pending')}</dt>
                  <dd data-testid="sync-pending">{status.pending_changes ?? 0}</dd>
                  {status.last_sync_at && (
                    <>
                      <dt>{t('sync_settings.last_sync')}</dt>
                      <dd>{new Date(status.last_sync_at).toLocaleString()}</dd>
                    </>
                  )}
                  {status.device_id && (
                    <>
                      <dt>{t('sync_settings.device_id')}</dt>
                      <dd>{status.device_id}</dd>
                    </>
                  )}
                </dl>
              </>
            ) : (
              <p>{t('sync_settings.no_status')}</p>
            )}
          </Section>

          <Section title={t('sync_settings.danger_zone')} description={t('sync_settings.danger_description')} danger testId="sync-danger">
            <div>
              <h4>{t('sync_settings.wipe_title')}</h4>
              <p className="kv-muted">{t('sync_settings.wipe_description')}</p>
              <Button
                type="button"
                severity="danger"
                label={t('sync_settings.factory_reset')}
                loading={dangerBusy === 'reset'}
                disabled={dangerBusy !== null}
                onClick={() => setConfirm('reset')}
              />
            </div>
            <div>
              <h4>{t('sync_settings.unpair_title')}</h4>
              <p className="kv-muted">{t('sync_settings.unpair_description')}</p>
              <Button
                type="button"
                severity="danger"
                data-testid="sync-unpair"
                label={t('sync_settings.unpair')}
                loading={dangerBusy === 'unpair'}
                disabled={dangerBusy !== null}
                onClick={() => setConfirm('unpair')}
              />
            </div>
          </Section>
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
