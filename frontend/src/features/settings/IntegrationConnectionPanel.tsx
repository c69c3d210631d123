// The integration tab's connection card: where and as whom the documents go, from which day and
// of which types, with the save and the connection check. The password is write-only: the core
// answers only whether one is stored.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputSwitch } from 'primereact/inputswitch';
import { InputText } from 'primereact/inputtext';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { CheckBox } from '@/components/CheckBox';
import { SettingsSection } from '@/features/settings/SettingsSection';
import {
  DOC_TYPES,
  checkOutcome,
  dottedDay,
  dottedStamp,
  localDay,
  normalizeDocTypes,
  type IntegrationSettingsView,
} from '@/features/settings/integrationModel';
import { useIntegrationStore } from '@/features/settings/store';

interface Form {
  enabled: boolean;
  baseUrl: string;
  username: string;
  password: string;
  docTypes: string[];
  startDate: string;
  picked: boolean;
}

function formOf(view: IntegrationSettingsView): Form {
  return {
    enabled: view.enabled,
    baseUrl: view.base_url,
    username: view.username,
    password: '',
    docTypes: normalizeDocTypes(view.doc_types),
    startDate: view.start_at ? localDay(new Date(view.start_at)) : '',
    picked: false,
  };
}

export function IntegrationConnectionPanel({ view, onSaved, refresh }: {
  view: IntegrationSettingsView | null;
  onSaved: (view: IntegrationSettingsView) => void;
  refresh: () => void;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState<Form | null>(null);
  const [saving, setSaving] = useState(false);
  const [checking, setChecking] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | null>(null);

  // Only the first view fills the form; the polls that follow leave the user's edits alone.
  useEffect(() => {
    if (view && !form) setForm(formOf(view));
  }, [view, form]);

  // Until the stored settings have filled the form, nothing in it can be edited or saved: an edit
  // made on the blank form would keep the view from filling it, and a save would then write the
  // blank address and login over the stored ones.
  const loading = form === null;
  const shown: Form = form ?? { enabled: false, baseUrl: '', username: '', password: '', docTypes: [...DOC_TYPES], startDate: '', picked: false };
  const edit = (change: Partial<Form>) => {
    if (form) setForm({ ...form, ...change });
  };

  const save = async () => {
    setSaving(true);
    try {
      const saved = await useIntegrationStore.getState().saveSettings({
        enabled: shown.enabled,
        base_url: shown.baseUrl,
        username: shown.username,
        password: shown.password ? shown.password : null,
        doc_types: shown.docTypes,
        start_date: shown.picked && shown.startDate ? shown.startDate : null,
      });
      setForm(formOf(saved));
      onSaved(saved);
      showSuccessToast(t('integration.saved'));
    } catch (e) {
      showErrorToast(failureText(e));
    } finally {
      setSaving(false);
    }
  };

  const check = async () => {
    setChecking(true);
    setOutcome(null);
    try {
      const result = await useIntegrationStore.getState().checkConnection(shown.baseUrl, shown.username, shown.password ? shown.password : null);
      const shownOutcome = checkOutcome(result);
      setOutcome({ ok: shownOutcome.ok, text: shownOutcome.key ? t(shownOutcome.key, shownOutcome.values) : (shownOutcome.text ?? '') });
      if (shownOutcome.ok) refresh();
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) });
    } finally {
      setChecking(false);
    }
  };

  const startLine = shown.picked && shown.startDate
    ? t('integration.start_picked', { at: `${dottedDay(shown.startDate)} 00:00` })
    : view?.start_at
      ? t('integration.start_current', { at: dottedStamp(view.start_at) })
      : t('integration.start_none');

  return (
    <SettingsSection title={t('integration.connection_title')} description={t('integration.connection_description')} testId="integration-connection">
      <div className="kv-form">
        <label className="kv-check">
          <InputSwitch inputId="integration-enabled" data-testid="integration-enabled" checked={shown.enabled} disabled={loading} onChange={(e) => edit({ enabled: !!e.value })} />
          <span>{t('integration.enabled')}</span>
        </label>
        <label htmlFor="integration-url">{t('integration.address')}</label>
        <InputText
          id="integration-url"
          className="kv-full"
          value={shown.baseUrl}
          disabled={loading}
          placeholder="https://1c.example.local/base/hs/korvane"
          onChange={(e) => edit({ baseUrl: e.target.value })}
        />
        <label htmlFor="integration-login">{t('integration.login')}</label>
        <InputText id="integration-login" autoComplete="off" value={shown.username} disabled={loading} onChange={(e) => edit({ username: e.target.value })} />
        <label htmlFor="integration-password">{t('integration.password')}</label>
        <InputText
          id="integration-password"
          type="password"
          autoComplete="new-password"
          value={shown.password}
          disabled={loading}
          placeholder={view?.has_password ? t('integration.password_saved') : undefined}
          onChange={(e) => edit({ password: e.target.value })}
        />
        <label htmlFor="integration-start">{t('integration.start_date')}</label>
        <input
          id="integration-start"
          type="date"
          value={shown.startDate}
          disabled={loading}
          max={localDay(new Date())}
          placeholder={t('integration.choose_date')}
          onChange={(e) => edit({ startDate: e.target.value, picked: e.target.value !== '' })}
        />
        <small className="kv-muted" data-testid="integration-start-line">
          {startLine} {t('integration.start_earlier')}
        </small>
        <span>{t('integration.doc_types')}</span>
        <CheckBox
          items={DOC_TYPES.map((code) => ({ id: code, name: t(`integration.type.${code}`) }))}
          selectedIds={shown.docTypes}
          onSelectionChange={(ids) => edit({ docTypes: DOC_TYPES.filter((code) => ids.includes(code)) })}
        />
      </div>
      <div className="kv-form-buttons">
        <Button type="button" data-testid="integration-save" label={t('integration.save')} loading={saving} disabled={saving || loading} onClick={() => void save()} />
        <Button
          type="button"
          outlined
          data-testid="integration-check"
          label={t('integration.check_button')}
          loading={checking}
          disabled={checking || loading || !shown.baseUrl.trim()}
          onClick={() => void check()}
        />
        {outcome && (
          <span className={outcome.ok ? 'kv-tone-success' : 'kv-tone-danger'} data-testid="integration-check-outcome" data-ok={outcome.ok}>
            <i className={`pi ${outcome.ok ? 'pi-check' : 'pi-times'}`} /> {outcome.text}
          </span>
        )}
      </div>
    </SettingsSection>
  );
}
