// Labelled form controls bound to the enclosing EntityForm by field name.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useEntityForm } from '@/components/EntityForm';
import type { Option } from '@/components/options';

interface FieldProps {
  name: string;
  label: string;
  hint?: string;
  children: ReactNode;
}

function Field({ name, label, hint, children }: FieldProps) {
  const { t } = useTranslation();
  const { formState } = useEntityForm();
  const error = formState.errors[name]?.message;
  return (
    <div className="kv-field kv-form-field">
      <label htmlFor={`f-${name}`}>{t(label)}</label>
      {children}
      {hint && <small className="kv-field-hint">{t(hint)}</small>}
      {typeof error === 'string' && (
        <small className="kv-field-error" role="alert">
          {t(error)}
        </small>
      )}
    </div>
  );
}

export function TextField({ name, label, placeholder, hint }: { name: string; label: string; placeholder?: string; hint?: string }) {
  const { t } = useTranslation();
  const { register } = useEntityForm();
  return (
    <Field name={name} label={label} hint={hint}>
      <input id={`f-${name}`} className="p-inputtext" placeholder={placeholder ? t(placeholder) : undefined} {...register(name)} />
    </Field>
  );
}

/** A number field; an empty box gives null. */
export function NumberField({ name, label, step, placeholder, hint }: { name: string; label: string; step?: number; placeholder?: string; hint?: string }) {
  const { register } = useEntityForm();
  return (
    <Field name={name} label={label} hint={hint}>
      <input
        id={`f-${name}`}
        className="p-inputtext"
        type="number"
        step={step ?? 1}
        placeholder={placeholder}
        {...register(name, { setValueAs: (v: unknown) => (v === '' || v === null || v === undefined ? null : Number(v)) })}
      />
    </Field>
  );
}

/** A text with suggestions: the listed values are offered, any other may be typed (a serial
 *  line the system does not list, such as a USB adapter or a pseudo-terminal); the stored value
 *  shows as it is. An empty box gives null. */
export function ComboField({ name, label, options, placeholder, hint }: { name: string; label: string; options: string[]; placeholder?: string; hint?: string }) {
  const { t } = useTranslation();
  const { register } = useEntityForm();
  const listId = `f-${name}-choices`;
  return (
    <Field name={name} label={label} hint={hint}>
      <input
        id={`f-${name}`}
        className="p-inputtext"
        list={listId}
        autoComplete="off"
        spellCheck={false}
        placeholder={placeholder ? t(placeholder) : undefined}
        {...register(name, { setValueAs: (v: unknown) => (typeof v === 'string' && v.trim() ? v.trim() : null) })}
      />
      <datalist id={listId}>
        {options.map((o) => (
          <option key={o} value={o} />
        ))}
      </datalist>
    </Field>
  );
}

/** A choice; `none` adds an empty entry that gives null. Numeric options keep their type. */
export function SelectField<V extends string | number>({ name, label, options, none, hint }: { name: string; label: string; options: Option<V>[]; none?: string; hint?: string }) {
  const { t } = useTranslation();
  const { register } = useEntityForm();
  const numeric = options.length > 0 && typeof options[0].value === 'number';
  return (
    <Field name={name} label={label} hint={hint}>
      <select
        id={`f-${name}`}
        className="p-inputtext"
        {...register(name, {
          setValueAs: (v: unknown) => (v === '' || v === null || v === undefined ? null : numeric ? Number(v) : v),
        })}
      >
        {none !== undefined && <option value="">{t(none)}</option>}
        {options.map((o) => (
          <option key={String(o.value)} value={o.value}>
            {t(o.label)}
          </option>
        ))}
      </select>
    </Field>
  );
}
