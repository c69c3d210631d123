// The three-step pairing wizard: sign in to the portal, choose the company and department, choose
// what happens to the till's own data.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText } from '@/app/toast';
import type { NamedRef } from '@/api/records';
import { errorSentence } from '@/lib/errorText';
import type { PairingMode } from '@/features/settings/syncSetupApi';
import { useSyncSetupStore } from '@/features/settings/syncSetupStore';
import { ModeChoice } from '@/features/settings/syncParts';

export function SetupWizard({ open, onClose, onDone }: { open: boolean; onClose: () => void; onDone: (company: string) => void }) {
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
      const reply = await useSyncSetupStore.getState().departments(url, accessToken, choice.id);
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
      const reply = await useSyncSetupStore.getState().signIn(url, login, password);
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
      const reply = await useSyncSetupStore.getState().completeSetup({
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
