// The filter dialog: one labelled control per field over working values applied on demand.
import { cloneElement, useEffect, useState, type ChangeEvent, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';

export type FilterValues = Record<string, unknown>;

export interface FilterField {
  key: string;
  label: string;
  component: ReactElement<{ value?: unknown; onChange?: (v: unknown) => void }>;
}

export interface FilterDialogProps {
  open: boolean;
  onClose: () => void;
  onApply: (values: FilterValues) => void;
  initialFilters: FilterValues;
  fields: FilterField[];
}

/** The value a control reports: an event's target value, else the value itself; "" unsets. */
export function changedValue(v: unknown): unknown {
  const target = (v as ChangeEvent<HTMLInputElement> | null)?.target;
  const value = target && typeof target === 'object' && 'value' in target ? target.value : v;
  return value === '' ? undefined : value;
}

export function FilterDialog({ open, onClose, onApply, initialFilters, fields }: FilterDialogProps) {
  const { t } = useTranslation();
  const [work, setWork] = useState<FilterValues>(initialFilters);
  useEffect(() => {
    if (open) setWork(initialFilters);
  }, [open, initialFilters]);

  return (
    <Dialog visible={open} onHide={onClose} header={t('control.filters')} modal className="kv-filter-dialog">
      {fields.map((f) => (
        <label key={f.key} className="kv-field">
          <span>{t(f.label)}</span>
          {cloneElement(f.component, {
            value: work[f.key] ?? '',
            onChange: (v: unknown) =>
              setWork((w) => {
                const next = { ...w };
                const value = changedValue(v);
                if (value === undefined) delete next[f.key];
                else next[f.key] = value;
                return next;
              }),
          })}
        </label>
      ))}
      <div className="kv-form-buttons">
        <Button type="button" text label={t('control.clear_filters')} onClick={() => setWork({})} />
        <Button
          type="button"
          label={t('control.apply')}
          onClick={() => {
            onApply(work);
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}
