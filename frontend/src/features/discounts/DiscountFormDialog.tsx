// The form that builds a discount rule, describes it in words and shows a worked example priced
// by the core.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { useGroupStore } from '@/features/catalogue/stores';
import { useDiscountStore } from '@/features/discounts/store';
import { useDiscountExample } from '@/features/discounts/useDiscountExample';
import {
  CHANNELS, CONDITIONS, SIZE_KINDS, firstFailingTab, formatNumber, longFirstLine, longSecondLine, onlyAboveAllowed, ruleUnit, toDiscountDTO, toggleChannel, validateDiscount, type DiscountForm, type FormErrors,
} from '@/features/discounts/discountModel';
import { ChooserDialog } from '@/features/discounts/ChooserDialog';

function useRuleUnit(productIds: string[], groupIds: string[]) {
  const { t } = useTranslation();
  const products = useProductStore((s) => s.products);
  return ruleUnit(productIds, groupIds, products, t('discount.unit_fallback'));
}

// ---- Chooser ----

function choiceSummary(names: string[], t: (k: string, o?: Record<string, unknown>) => string): string {
  if (names.length === 0) return t('discount.nothing_chosen');
  if (names.length <= 3) return names.join(', ');
  return t('discount.chosen_count', { chosen: names.length });
}

// ---- Form ----

interface FormProps {
  initial: DiscountForm;
  onClose: () => void;
}

export function DiscountFormDialog({ initial, onClose }: FormProps) {
  const { t } = useTranslation();
  const save = useDiscountStore((s) => s.save);
  const products = useProductStore((s) => s.products);
  const loadProducts = useProductStore((s) => s.loadProducts);
  const groups = useGroupStore((s) => s.items);
  const loadGroups = useGroupStore((s) => s.load);
  const [form, setForm] = useState<DiscountForm>(initial);
  const [errors, setErrors] = useState<FormErrors>({});
  const [tab, setTab] = useState(0);
  const [chooser, setChooser] = useState<'groups' | 'products' | null>(null);
  const unit = useRuleUnit(form.productIds, form.groupIds);
  const isNew = !initial.id;

  useEffect(() => {
    void loadProducts().catch(() => undefined);
    void loadGroups().catch(() => undefined);
  }, [loadProducts, loadGroups]);

  const set = (patch: Partial<DiscountForm>) =>
    setForm((f) => {
      const next = { ...f, ...patch };
      if (Object.keys(errors).length) setErrors(validateDiscount(next));
      return next;
    });

  const example = useDiscountExample(form, products);

  const submit = async () => {
    const found = validateDiscount(form);
    setErrors(found);
    if (Object.keys(found).length) {
      const failing = firstFailingTab(found);
      if (failing !== null && !found.name && !found.value) setTab(failing);
      return;
    }
    try {
      await save(toDiscountDTO(form));
      void Promise.all([loadProducts(), loadGroups()]).catch((e) => console.warn('reload after save failed', e));
      showSuccessToast(isNew ? 'success.data_created' : 'success.data_updated');
    } catch (e) {
      showErrorToast(failureText(e));
    }
    onClose();
  };

  const groupNames = groups.filter((g) => g.id && form.groupIds.includes(g.id)).map((g) => g.name);
  const productNames = products.filter((p) => p.id && form.productIds.includes(p.id)).map((p) => p.name);
  const conditionTabError = Boolean(errors.bound || errors.channels);
  const unbound = form.productIds.length === 0 && form.groupIds.length === 0;
  const error = (key?: string) => key && <small className="kv-field-error" role="alert">{t(key)}</small>;

  return (
    <Dialog visible onHide={onClose} header={t(isNew ? 'discount.add' : 'discount.edit')} modal className="kv-form-dialog">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="kv-field">
          <span>{t('discount.name')}</span>
          <InputText name="name" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          {error(errors.name)}
        </label>
        <label className="kv-field" title={t('discount.hint.size')}>
          <span>{t('discount.size')}</span>
          <span className="kv-row">
            <input
              name="value"
              type="number"
              min={0}
              step={0.01}
              value={form.value}
              onChange={(e) => set({ value: Number(e.target.value) })}
            />
            <select name="size_kind" value={form.sizeKind} onChange={(e) => set({ sizeKind: e.target.value as DiscountForm['sizeKind'] })}>
              {SIZE_KINDS.map((k) => (
                <option key={k} value={k}>
                  {t(`discount.size_kind.${k}`)}
                </option>
              ))}
            </select>
          </span>
          {error(errors.value)}
        </label>
        <div className="kv-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 0} onClick={() => setTab(0)}>
            {t('discount.tab_condition')}
            {conditionTabError && <span className="kv-dot kv-tone-danger" data-testid="condition-error-dot"> ●</span>}
          </button>
          <button type="button" role="tab" aria-selected={tab === 1} onClick={() => setTab(1)}>
            {t('discount.targets')}
            {unbound && <span className="kv-dot kv-tone-warning"> ●</span>}
          </button>
        </div>
        {tab === 0 && (
          <div role="tabpanel">
            <fieldset className="kv-field" title={t('discount.hint.condition')}>
              <legend>{t('discount.condition')}</legend>
              {CONDITIONS.map((c) => (
                <label key={c} className="kv-check">
                  <input type="radio" name="condition" checked={form.condition === c} onChange={() => set({ condition: c })} />
                  <span>{t(`discount.condition_kind.${c}`)}</span>
                </label>
              ))}
              <span className="kv-row" style={{ opacity: form.condition === 'always' ? 0.5 : 1 }}>
                <input
                  name="bound"
                  type="number"
                  min={0}
                  step={0.01}
                  disabled={form.condition === 'always'}
                  value={form.bound}
                  onChange={(e) => set({ bound: Number(e.target.value) })}
                />
                <span>{form.condition === 'money' ? t('discount.money') : unit}</span>
              </span>
              {error(errors.bound)}
            </fieldset>
            <label className="kv-check" title={t('discount.hint.only_above_bound')}>
              <input
                type="checkbox"
                name="only_above_bound"
                disabled={!onlyAboveAllowed(form)}
                checked={onlyAboveAllowed(form) && form.onlyAbove}
                onChange={(e) => set({ onlyAbove: e.target.checked })}
              />
              <span>{t('discount.only_above_bound')}</span>
            </label>
            <fieldset className="kv-field" title={t('discount.hint.channels')}>
              <legend>{t('discount.channels')}</legend>
              {CHANNELS.map((c) => (
                <label key={c} className="kv-check">
                  <input type="checkbox" checked={form.channels.includes(c)} onChange={() => set({ channels: toggleChannel(form.channels, c) })} />
                  <span>{t(`discount.channel.${c}`)}</span>
                </label>
              ))}
              {error(errors.channels)}
            </fieldset>
          </div>
        )}
        {tab === 1 && (
          <div role="tabpanel">
            <div title={t('discount.hint.targets')}>
              {(['groups', 'products'] as const).map((kind) => (
                <div key={kind} className="kv-field">
                  <span>{t(`discount.${kind}`)}</span>
                  <span data-testid={`${kind}-choice`}>{choiceSummary(kind === 'groups' ? groupNames : productNames, t)}</span>
                  <Button type="button" outlined label={t('discount.choose')} onClick={() => setChooser(kind)} />
                </div>
              ))}
            </div>
          </div>
        )}
        <div className="kv-rule-summary" data-testid="rule-summary">
          <div>{longFirstLine(form, unit, t)}</div>
          <div>{longSecondLine(form, groupNames, productNames, t)}</div>
          {unbound && <div className="kv-tone-danger">{t('discount.unbound_warning')}</div>}
          {example && (
            <div data-testid="rule-example">
              {t('discount.example', {
                product: example.product.name,
                qty: formatNumber(example.count),
                unit,
                price: formatNumber(Number(example.product.sale_price)),
                base: formatNumber(Number(example.result.base)),
              })}
              <br />
              {t('discount.example_result', {
                discount: formatNumber(Number(example.result.discount)),
                total: formatNumber(Number(example.result.total)),
              })}
            </div>
          )}
        </div>
        <p>{t('discount.best_wins')}</p>
        <div className="kv-form-buttons">
          <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
          <Button type="submit" label={t('control.save')} />
        </div>
      </form>
      {chooser === 'groups' && (
        <ChooserDialog
          title={t('discount.choose_groups')}
          items={groups.map((g) => ({ id: g.id, name: g.name }))}
          chosen={form.groupIds}
          onApply={(ids) => set({ groupIds: ids, targetsLoaded: true })}
          onClose={() => setChooser(null)}
        />
      )}
      {chooser === 'products' && (
        <ChooserDialog
          title={t('discount.choose_products')}
          items={products.map((p) => ({ id: p.id, name: p.name, groupId: p.group?.id ?? null }))}
          groups={groups.map((g) => ({ id: g.id, name: g.name }))}
          chosen={form.productIds}
          onApply={(ids) => set({ productIds: ids, targetsLoaded: true })}
          onClose={() => setChooser(null)}
        />
      )}
    </Dialog>
  );
}
