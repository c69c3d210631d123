// The form of one client.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { ClientType } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import {
  CLIENT_TYPES, clientToSave, validateClient, type ClientErrors, type ClientForm,
} from '@/features/clients/cardModel';
import { useClientStore } from '@/features/clients/stores';

export function ClientFormDialog({ initial, onClose }: { initial: ClientForm; onClose: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(initial);
  const [errors, setErrors] = useState<ClientErrors>({});
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<ClientForm>) => setForm((f) => ({ ...f, ...patch }));
  const save = () => {
    const found = validateClient(form);
    setErrors(found);
    if (Object.keys(found).length) return;
    setBusy(true);
    useClientStore
      .getState()
      .save(clientToSave(form))
      .then(() => {
        showSuccessToast(form.id ? 'success.data_updated' : 'success.data_created');
        onClose();
        return useClientStore.getState().load();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  const text = (key: Exclude<keyof ClientForm, 'id'>, label: string, extra: { placeholder?: string; help?: string } = {}) => (
    <label className="kv-field">
      <span>{t(label)}</span>
      <InputText name={`client_${key}`} value={form[key] ?? ''} placeholder={extra.placeholder ? t(extra.placeholder) : undefined} onChange={(e) => set({ [key]: e.target.value })} />
      {extra.help && <small className="kv-field-hint">{t(extra.help)}</small>}
      {errors[key as keyof ClientErrors] && <small className="kv-field-error">{t(errors[key as keyof ClientErrors] as string)}</small>}
    </label>
  );
  return (
    <Dialog visible onHide={onClose} header={t(form.id ? 'client.edit' : 'client.add')} modal className="kv-form-dialog">
      {text('name', 'client.name')}
      {text('name_short', 'client.name_short')}
      <label className="kv-field">
        <span>{t('client.client_type')}</span>
        <select name="client_client_type" value={form.client_type} onChange={(e) => set({ client_type: e.target.value as ClientType })}>
          {CLIENT_TYPES.map((c) => (
            <option key={c} value={c}>
              {t(`client.type.${c}`)}
            </option>
          ))}
        </select>
      </label>
      {text('document_code', 'client.document_code', { help: 'client.document_code_help' })}
      {text('tax_code', 'client.tax_code', { help: 'client.tax_code_help' })}
      {text('contact', 'client.contact', { placeholder: 'client.contact_placeholder' })}
      <label className="kv-field">
        <span>{t('client.address')}</span>
        <textarea name="client_address" rows={2} className="p-inputtext" value={form.address} onChange={(e) => set({ address: e.target.value })} />
      </label>
      {text('bank', 'client.bank')}
      <fieldset>
        <legend>{t('client.login_data')}</legend>
        {text('login', 'client.login', { help: 'client.login_help' })}
        <label className="kv-field">
          <span>{t('client.password')}</span>
          <span>
            <input
              name="client_password"
              className="p-inputtext"
              type={shown ? 'text' : 'password'}
              autoComplete="new-password"
              value={form.password}
              onChange={(e) => set({ password: e.target.value })}
            />
            <Button
              type="button"
              text
              icon={shown ? 'pi pi-eye-slash' : 'pi pi-eye'}
              aria-label={t(shown ? 'client.hide_password' : 'client.show_password')}
              onClick={() => setShown(!shown)}
            />
          </span>
          <small className="kv-field-hint">{t('client.password_help')}</small>
          {errors.password && <small className="kv-field-error">{t(errors.password)}</small>}
        </label>
      </fieldset>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('control.save')} disabled={busy} onClick={save} />
      </div>
    </Dialog>
  );
}
