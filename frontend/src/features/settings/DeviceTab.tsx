// The device tab ("receipt and company"): the company's details, the logo, the QR address, the
// footer and the receipt and label templates of the device configuration. Edits stay in a working
// copy until saved; a till paired with the portal shows them locked, since the portal sends them.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { chooseFiles, chooserKind } from '@/lib/filePicker';
import { openExternal } from '@/lib/opener';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import type { DeviceConfig } from '@/features/settings/deviceConfigApi';
import { useDeviceTabStore } from '@/features/settings/store';
import { SegmentedChoice, SettingsSection } from '@/features/settings/SettingsSection';
import {
  configWithForm,
  deviceForm,
  deviceFormDirty,
  portalCompanyUrl,
  type DeviceForm,
  type DeviceFormField,
} from '@/features/settings/settingsModel';

type TemplateField = 'receipt_template_80mm' | 'receipt_template_58mm' | 'label_template';

function Field({ label, full, children }: { label: string; full?: boolean; children: ReactNode }) {
  return (
    <label className={`kv-settings-field${full ? ' kv-full' : ''}`}>
      <span>{label}</span>
      {children}
    </label>
  );
}

export function DeviceTab() {
  const { t } = useTranslation();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const loading = useDeviceConfigStore((s) => s.isLoading);
  const [form, setForm] = useState<DeviceForm>(() => deviceForm(config));
  const [template, setTemplate] = useState<TemplateField>('receipt_template_80mm');
  useEffect(() => setForm(deviceForm(config)), [config]);

  const registered = config?.is_registered === true;
  const locked = registered || loading;
  const dirty = deviceFormDirty(form, config);
  const portal = portalCompanyUrl(config?.base_url, config?.company_id);
  const edit = (field: DeviceFormField, value: string) => setForm((f) => ({ ...f, [field]: value }));
  const text = (field: DeviceFormField, extra: Record<string, unknown> = {}) => (
    <InputText data-testid={`device-${field}`} value={form[field]} disabled={locked} onChange={(e) => edit(field, e.target.value)} {...extra} />
  );

  const resetTemplates = async () => {
    try {
      const templates = useDeviceTabStore.getState();
      const [receipts, label] = await Promise.all([templates.getDefaultReceiptTemplates(), templates.getDefaultLabelTemplate()]);
      setForm((f) => ({ ...f, receipt_template_58mm: receipts[0] ?? '', receipt_template_80mm: receipts[1] ?? '', label_template: label ?? '' }));
      showSuccessToast('settings.templates_reset_done');
    } catch {
      showErrorToast('settings.templates_reset_error');
    }
  };
  const browseLogo = async () => {
    try {
      const [chosen] = await chooseFiles({ multiple: false, filterName: 'Image', extensions: ['png', 'jpg', 'jpeg', 'bmp'] });
      if (chosen?.kind === 'path') edit('logo_path', chosen.path);
    } catch {
      showErrorToast('settings.logo_file_select_error');
    }
  };
  const save = async () => {
    const stored = useDeviceConfigStore.getState().deviceConfig;
    if (!stored) return showErrorToast('settings.config_not_loaded');
    const saved = await useDeviceConfigStore.getState().updateDeviceConfig(configWithForm<DeviceConfig>(stored, form));
    if (saved) showSuccessToast('settings.config_saved');
    else showErrorToast('settings.config_save_error');
  };

  return (
    <div className="kv-settings-tab" data-testid="settings-device">
      {registered && (
        <div className="kv-settings-banner" data-testid="device-portal-banner">
          <i className="pi pi-lock" aria-hidden="true" />
          <div>
            <strong>{t('settings.managed_by_portal')}</strong>
            <p className="kv-muted">{t('settings.managed_by_portal_text')}</p>
          </div>
          {portal && <Button type="button" outlined size="small" icon="pi pi-external-link" label={t('settings.open_in_portal')} data-testid="device-open-portal" onClick={() => void openExternal(portal)} />}
        </div>
      )}
      <SettingsSection title={t('settings.company_title')} description={t('settings.company_description')} testId="device-company" icon="pi pi-building">
        <div className="kv-settings-grid">
          <Field label={t('settings.company_name')} full>{text('company_name', { placeholder: 'Korvane' })}</Field>
          <Field label={t('settings.company_address')} full>{text('company_address', { placeholder: t('settings.company_address_placeholder') })}</Field>
          <Field label={t('settings.company_tax_code')}>{text('company_tax_code', { inputMode: 'numeric', placeholder: '123456789' })}</Field>
          <Field label={t('settings.company_phone')}>{text('company_phone', { type: 'tel', inputMode: 'tel', placeholder: '+998 XX XXX XX XX' })}</Field>
          <Field label={t('settings.company_email')}>{text('company_email', { type: 'email', placeholder: 'info@example.uz' })}</Field>
          <Field label={t('settings.company_website')}>{text('company_website', { placeholder: 'https://example.uz' })}</Field>
        </div>
      </SettingsSection>
      <SettingsSection title={t('settings.receipt_look_title')} testId="device-receipt-look" icon="pi pi-image">
        <div className="kv-settings-grid">
          <Field label={t('settings.logo')} full>
            <small className="kv-muted">{t('settings.logo_description')}</small>
            <span className="kv-settings-inline">
              {text('logo_path', { placeholder: '/path/to/logo.png' })}
              {chooserKind() === 'shell' && <Button type="button" outlined label={t('settings.browse')} disabled={locked} onClick={() => void browseLogo()} />}
            </span>
          </Field>
          <Field label={t('settings.qr_code_url')} full>
            <small className="kv-muted">{t('settings.qr_code_url_description')}</small>
            {text('qr_code_url', { placeholder: 'https://example.uz/check/{{order_id}}' })}
          </Field>
          <Field label={t('settings.receipt_footer')} full>
            <small className="kv-muted">{t('settings.receipt_footer_description')}</small>
            <textarea
              className="p-inputtext"
            data-testid="device-receipt_footer"
              rows={2}
              value={form.receipt_footer}
              disabled={locked}
              placeholder={t('settings.receipt_footer_placeholder')}
              onChange={(e) => edit('receipt_footer', e.target.value)}
            />
          </Field>
        </div>
      </SettingsSection>
      <SettingsSection
        title={t('settings.templates_title')}
        description={t('settings.templates_description')}
        testId="device-templates"
        icon="pi pi-file-edit"
        action={<Button type="button" text size="small" icon="pi pi-undo" label={t('settings.templates_reset')} data-testid="device-templates-reset" disabled={locked} onClick={() => void resetTemplates()} />}
      >
        <SegmentedChoice
          label={t('settings.templates_title')}
          testId="device-template-choice"
          value={template}
          options={[
            { value: 'receipt_template_80mm', label: t('settings.template_80') },
            { value: 'receipt_template_58mm', label: t('settings.template_58') },
            { value: 'label_template', label: t('settings.template_label') },
          ]}
          onChange={setTemplate}
        />
        <textarea
          className="p-inputtext kv-mono"
          data-testid="device-template"
          aria-label={t('settings.templates_title')}
          rows={14}
          spellCheck={false}
          value={form[template]}
          disabled={locked}
          placeholder={t('settings.template_placeholder')}
          onChange={(e) => edit(template, e.target.value)}
        />
      </SettingsSection>
      {!registered && dirty && (
        <div className="kv-settings-savebar" data-testid="device-save-bar">
          <span>{t('settings.unsaved_changes')}</span>
          <Button type="button" text label={t('settings.discard')} data-testid="device-discard" onClick={() => setForm(deviceForm(config))} />
          <Button type="button" label={t('settings.save')} data-testid="device-save" disabled={loading} onClick={() => void save()} />
        </div>
      )}
    </div>
  );
}
