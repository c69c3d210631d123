// The fuel sales report's filter dialog: the name, the pour and line numbers, the nozzle, the
// fuelling and preset types, and the shift or dates of the start and of the end.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { FuelingType, PresetType } from '@/api/records';
import { ShiftOrRange } from '@/features/reports/ui/ShiftOrRange';
import { nozzleLabel, type NozzlePlace } from '@/features/reports/ui/useNozzles';
import { EMPTY_FORM, type Form } from '@/features/reports/fuelSaleFilters';

const FUELING_TYPES: [FuelingType | '', string][] = [['', 'common.all'], ['Regular', 'fuel_sale.regular'], ['NoCache', 'fuel_sale.no_cache'], ['Kalibr', 'fuel_sale.calibration'], ['Progon', 'fuel_sale.run']];
const PRESET_TYPES: [PresetType | '', string][] = [['', 'common.all'], ['Volume', 'fuel_sale.volume_preset'], ['Amount', 'fuel_sale.amount_preset'], ['Energy', 'fuel_sale.energy_preset'], ['Soc', 'fuel_sale.soc_preset']];

export function FuelSaleFilterDialog({ open, value, nozzles, onApply, onClose }: { open: boolean; value: Form; nozzles: NozzlePlace[]; onApply: (f: Form) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(value);
  const text = (key: 'title' | 'id' | 'order_item_id', label: string) => (
    <label className="kv-field">
      <span>{t(label)}</span>
      <InputText aria-label={t(label)} value={form[key]} onChange={(e) => setForm({ ...form, [key]: e.target.value })} />
    </label>
  );
  return (
    <Dialog visible={open} onHide={onClose} onShow={() => setForm(value)} modal header={t('report.filters')} className="kv-filter-dialog">
      {text('title', 'fuel_sale.name')}
      {text('id', 'fuel_sale.fueling_id')}
      {text('order_item_id', 'fuel_sale.order_item_id')}
      <label className="kv-field">
        <span>{t('fuel_sale.nozzle')}</span>
        <select aria-label={t('fuel_sale.nozzle')} value={form.nozzle_id} onChange={(e) => setForm({ ...form, nozzle_id: e.target.value })}>
          <option value="">{t('common.all')}</option>
          {nozzles.map((n) => (
            <option key={n.nozzleId} value={n.nozzleId}>
              {nozzleLabel(n)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('fuel_sale.fueling_type')}</span>
        <select aria-label={t('fuel_sale.fueling_type')} value={form.fueling_type} onChange={(e) => setForm({ ...form, fueling_type: e.target.value as FuelingType | '' })}>
          {FUELING_TYPES.map(([v, k]) => (
            <option key={v} value={v}>
              {t(k)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('fuel_sale.preset_type')}</span>
        <select aria-label={t('fuel_sale.preset_type')} value={form.preset_type} onChange={(e) => setForm({ ...form, preset_type: e.target.value as PresetType | '' })}>
          {PRESET_TYPES.map(([v, k]) => (
            <option key={v} value={v}>
              {t(k)}
            </option>
          ))}
        </select>
      </label>
      <ShiftOrRange heading={t('fuel_sale.created_filter')} value={form.created} onChange={(created) => setForm({ ...form, created })} />
      <ShiftOrRange heading={t('fuel_sale.moved_filter')} value={form.moved} onChange={(moved) => setForm({ ...form, moved })} />
      <div className="kv-form-buttons">
        <Button type="button" text label={t('report.clear_filters')} onClick={() => onApply(EMPTY_FORM)} />
        <Button type="button" label={t('report.apply')} onClick={() => onApply(form)} />
      </div>
    </Dialog>
  );
}
