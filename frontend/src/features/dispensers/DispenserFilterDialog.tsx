// The dispenser list's filter dialog: a search, the state and whether a camera is bound.
import { useTranslation } from 'react-i18next';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { DISPENSER_STATES, type Option } from '@/components/options';
import type { DispenserFilter } from '@/features/dispensers/dispenserRules';

const HAS_CAMERA: Option[] = [
  { value: 'yes', label: 'dispenser.has_camera_yes' },
  { value: 'no', label: 'dispenser.has_camera_no' },
];

function FilterSelect({ value, onChange, options }: { value?: unknown; onChange?: (v: unknown) => void; options: Option[] }) {
  const { t } = useTranslation();
  return (
    <select className="p-inputtext" value={typeof value === 'string' ? value : ''} onChange={(e) => onChange?.(e.target.value)}>
      <option value="">{t('equipment.all')}</option>
      {options.map((o) => (
        <option key={String(o.value)} value={o.value}>
          {t(o.label)}
        </option>
      ))}
    </select>
  );
}

function FilterText({ value, onChange, placeholder }: { value?: unknown; onChange?: (v: unknown) => void; placeholder: string }) {
  const { t } = useTranslation();
  return (
    <input className="p-inputtext" value={typeof value === 'string' ? value : ''} placeholder={t(placeholder)} onChange={(e) => onChange?.(e.target.value)} />
  );
}

export function DispenserFilterDialog({ open, value, onApply, onClose }: { open: boolean; value: DispenserFilter; onApply: (f: DispenserFilter) => void; onClose: () => void }) {
  return (
    <FilterDialog
      open={open}
      onClose={onClose}
      onApply={(values: FilterValues) => onApply(values)}
      initialFilters={value as FilterValues}
      fields={[
        { key: 'search', label: 'control.search', component: <FilterText placeholder="dispenser.search_placeholder" /> },
        { key: 'state', label: 'dispenser.state', component: <FilterSelect options={DISPENSER_STATES} /> },
        { key: 'has_camera', label: 'dispenser.has_camera', component: <FilterSelect options={HAS_CAMERA} /> },
      ]}
    />
  );
}
