// The counters report's filter dialog: the shift or dates of the database totals, the dispenser,
// the tank, only the nozzles that differ, and a search.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { ChoiceField, plainChoices } from '@/features/reports/ui/ChoiceField';
import { ShiftOrRange, dateFilterRange, type DateFilterValue } from '@/features/reports/ui/ShiftOrRange';
import type { CounterFilter } from '@/features/reports/counterModel';

export interface FilterForm extends CounterFilter {
  date: DateFilterValue;
}

export interface CounterFilterDialogProps {
  open: boolean;
  form: FilterForm;
  onForm: (form: FilterForm) => void;
  dispenserNames: string[];
  tankList: string[];
  /** Some filter applies: the clear button is offered. */
  filtered: boolean;
  /** The database totals are being read. */
  loading: boolean;
  onApply: (form: FilterForm) => void;
  onClear: () => void;
  onClose: () => void;
}

export function CounterFilterDialog({ open, form, onForm, dispenserNames, tankList, filtered, loading, onApply, onClear, onClose }: CounterFilterDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('report.filters')} className="kv-filter-dialog">
      <ShiftOrRange value={form.date} onChange={(date) => onForm({ ...form, date })} />
      <ChoiceField label={t('fuel_movements.choose_dispenser')} all={t('fuel_movements.all_dispensers')} value={form.dispenser} options={plainChoices(dispenserNames)} onChange={(dispenser) => onForm({ ...form, dispenser })} />
      <ChoiceField label={t('fuel_movements.tank')} all={t('fuel_movements.all_tanks')} value={form.tank} options={plainChoices(tankList)} onChange={(tank) => onForm({ ...form, tank })} />
      <ChoiceField
        label={t('fuel_movements.discrepancy')}
        all={t('fuel_movements.all_nozzles')}
        value={form.onlyDiscrepancies ? '1' : ''}
        options={[{ value: '1', label: t('fuel_movements.only_discrepancies') }]}
        onChange={(v) => onForm({ ...form, onlyDiscrepancies: v === '1' })}
      />
      <label className="kv-field">
        <span>{t('report.search')}</span>
        <InputText placeholder={t('fuel_movements.search_placeholder')} aria-label={t('report.search')} value={form.search} onChange={(e) => onForm({ ...form, search: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        {(filtered || dateFilterRange(form.date)) && <Button type="button" text label={t('report.clear_filters')} onClick={onClear} />}
        <Button type="button" icon={loading ? 'pi pi-spin pi-spinner' : undefined} label={t(loading ? 'fuel_movements.loading' : 'report.apply')} disabled={loading} onClick={() => onApply(form)} />
      </div>
    </Dialog>
  );
}
