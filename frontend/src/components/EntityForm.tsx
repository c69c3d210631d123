// A form dialog over one record with schema validation. Fields are given as content and
// reach the form through `useEntityForm()` (react-hook-form's methods).
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { FormProvider, useForm, useFormContext, type DefaultValues, type FieldValues } from 'react-hook-form';
import { zodResolver } from '@hookform/resolvers/zod';
import type { ZodType } from 'zod';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import { showErrorToast } from '@/app/toast';
import { errorSentence } from '@/lib/errorText';
import '@/kit-theme/kit-overlay.css';

export interface EntityFormProps<T extends FieldValues> {
  visible: boolean;
  onHide: () => void;
  header: ReactNode;
  schema: ZodType<T>;
  initialData?: DefaultValues<T>;
  onSave: (record: T) => unknown;
  children: ReactNode;
}

export const useEntityForm = <T extends FieldValues>() => useFormContext<T>();

export function EntityForm<T extends FieldValues>({ visible, onHide, header, schema, initialData, onSave, children }: EntityFormProps<T>) {
  const { t } = useTranslation();
  const form = useForm<T>({ resolver: zodResolver(schema), mode: 'onChange', defaultValues: initialData });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const opened = useRef(false);

  useEffect(() => {
    if (visible && !opened.current) {
      form.reset(initialData);
      setError(null);
    }
    opened.current = visible;
  }, [visible, initialData, form]);

  const close = () => {
    form.reset(initialData);
    onHide();
  };

  // One save at a time: a second Enter or click while the first runs would store the record twice.
  const running = useRef(false);
  const save = async () => {
    if (running.current) return;
    const parsed = schema.safeParse(form.getValues());
    if (!parsed.success) {
      showErrorToast('error.validation_failed');
      return;
    }
    running.current = true;
    setSaving(true);
    setError(null);
    try {
      await onSave(parsed.data);
      onHide();
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'error.unknown_error');
    } finally {
      running.current = false;
      setSaving(false);
    }
  };

  return (
    <Dialog visible={visible} onHide={close} header={header} modal className="kv-form-dialog">
      <FormProvider {...form}>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          {children}
          {error && (
            <div className="kv-form-error" role="alert">
              {errorSentence(error)}
            </div>
          )}
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('control.cancel')} onClick={close} />
            <Button
              type="submit"
              label={t(saving ? 'control.saving' : 'control.save')}
              loading={saving}
              disabled={!form.formState.isValid || saving}
            />
          </div>
        </form>
      </FormProvider>
    </Dialog>
  );
}
