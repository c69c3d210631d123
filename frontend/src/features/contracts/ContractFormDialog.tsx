// The form of one contract: new or edited.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { ContractEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import {
  dayAsUtcMidnight, dayOf, validateContractForm, type ContractForm, type ContractFormErrors,
} from '@/features/contracts/contractModel';
import { useContractStore } from '@/features/contracts/store';
import { Field, useClientChoices } from '@/features/contracts/contractFields';

function formOf(c: ContractEntity | null): ContractForm {
  return {
    name: c?.name ?? '',
    contract_name: c?.contract_name ?? '',
    client_id: c?.client?.id ?? null,
    d_begin: dayOf(c?.d_begin),
    d_end: dayOf(c?.d_end),
    limit_amount: c?.limit_amount === null || c?.limit_amount === undefined ? '' : String(c.limit_amount),
  };
}

export function ContractFormDialog({ contract, onClose }: { contract: ContractEntity | null; onClose: () => void }) {
  const { t } = useTranslation();
  const save = useContractStore((s) => s.save);
  const clients = useClientChoices(true);
  const [form, setForm] = useState<ContractForm>(() => formOf(contract));
  const [errors, setErrors] = useState<ContractFormErrors>({});
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<ContractForm>) => setForm((f) => ({ ...f, ...patch }));
  const submit = async () => {
    const found = validateContractForm(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    try {
      await save({
        id: contract?.id ?? null,
        device_id: contract?.device_id ?? '',
        client_id: form.client_id,
        name: form.name.trim(),
        contract_name: form.contract_name.trim(),
        d_begin: dayAsUtcMidnight(form.d_begin),
        d_end: dayAsUtcMidnight(form.d_end),
        limit_amount: form.limit_amount.trim() === '' ? null : form.limit_amount.trim(),
        created_at: contract?.created_at ?? '',
        updated_at: contract?.updated_at ?? '',
        deleted_at: contract?.deleted_at ?? null,
        version: contract?.version ?? 0,
      });
      showSuccessToast(contract ? 'success.data_updated' : 'success.data_created');
      onClose();
    } catch (e) {
      showErrorToast(failureText(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} header={t(contract ? 'contract.edit' : 'contract.add')} modal className="kv-form-dialog">
      <Field label={t('contract.name')} error={errors.name}>
        <InputText name="name" value={form.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label={t('contract.contract_name')} error={errors.contract_name}>
        <InputText name="contract_name" value={form.contract_name} onChange={(e) => set({ contract_name: e.target.value })} />
      </Field>
      <Field label={t('contract.client')}>
        <select name="client_id" value={form.client_id ?? ''} onChange={(e) => set({ client_id: e.target.value || null })}>
          <option value="">{t('contract.choose_client')}</option>
          {clients.map((c) => (
            <option key={c.id ?? ''} value={c.id ?? ''}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t('contract.d_begin')} error={errors.d_begin}>
        <input type="date" name="d_begin" value={form.d_begin} onChange={(e) => set({ d_begin: e.target.value })} />
      </Field>
      <Field label={t('contract.d_end')} error={errors.d_end}>
        <input type="date" name="d_end" value={form.d_end} onChange={(e) => set({ d_end: e.target.value })} />
      </Field>
      <Field label={t('contract.budget')} hint={t('contract.budget_hint')}>
        <input
          type="number"
          name="limit_amount"
          min={0}
          step={1000}
          placeholder={t('contract.budget_placeholder')}
          value={form.limit_amount}
          onChange={(e) => set({ limit_amount: e.target.value })}
        />
      </Field>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('control.save')} disabled={saving} onClick={() => void submit()} />
      </div>
    </Dialog>
  );
}
