// The discount screen: the list of discount rules, their filters, deletion, and the form that
// builds a rule, describes it in words and shows a worked example priced by the core.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { DiscountEntity, OrderType, PriceBreakdown, ProductEntity } from '@/api/records';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { useGroupStore } from '@/features/catalogue/stores';
import { discountApi } from '@/features/discounts/discountApi';
import { useDiscountStore } from '@/features/discounts/store';
import {
  CHANNELS, CONDITIONS, SIZE_KINDS, exampleQuantity, firstFailingTab, formFromDiscount, formatNumber, longFirstLine,
  longSecondLine, newDiscountForm, onlyAboveAllowed, ruleUnit, shortChannels, shortCondition, shortSize, shortTargets,
  toDiscountDTO, toggleChannel, validateDiscount, type Condition, type DiscountForm, type FormErrors, type NamedItem,
} from '@/features/discounts/discountModel';

const ROW_HEIGHT = 36;
const LIST_HEIGHT = 320;
const OVERSCAN = 3;

function useRuleUnit(productIds: string[], groupIds: string[]) {
  const { t } = useTranslation();
  const products = useProductStore((s) => s.products);
  return ruleUnit(productIds, groupIds, products, t('discount.unit_fallback'));
}

// ---- Chooser ----

interface ChooserProps {
  title: string;
  items: (NamedItem & { groupId?: string | null })[];
  chosen: string[];
  groups?: NamedItem[];
  onApply: (ids: string[]) => void;
  onClose: () => void;
}

function ChooserDialog({ title, items, chosen, groups, onApply, onClose }: ChooserProps) {
  const { t } = useTranslation();
  const [work, setWork] = useState<string[]>(chosen);
  const [search, setSearch] = useState('');
  const [group, setGroup] = useState('');
  const [scroll, setScroll] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (box.current) box.current.scrollTop = 0;
  }, []);
  const text = search.trim().toLocaleLowerCase();
  const found = items.filter(
    (i) => (!group || i.groupId === group) && i.name.toLocaleLowerCase().includes(text) && i.id,
  );
  const first = Math.max(0, Math.floor(scroll / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(found.length, Math.ceil((scroll + LIST_HEIGHT) / ROW_HEIGHT) + OVERSCAN);
  const toggle = (id: string) => setWork((w) => (w.includes(id) ? w.filter((x) => x !== id) : [...w, id]));
  return (
    <Dialog visible onHide={onClose} header={title} modal className="kv-form-dialog">
      <label className="kv-field">
        <span>{t('discount.search')}</span>
        <InputText value={search} onChange={(e) => setSearch(e.target.value)} />
      </label>
      {groups && (
        <label className="kv-field">
          <span>{t('discount.group')}</span>
          <select value={group} onChange={(e) => setGroup(e.target.value)}>
            <option value="">{t('discount.all_groups')}</option>
            {groups.map((g) => (
              <option key={g.id ?? ''} value={g.id ?? ''}>
                {g.name}
              </option>
            ))}
          </select>
        </label>
      )}
      <div className="kv-chooser-tools">
        <span>{t('discount.found', { found: found.length, total: items.length })}</span>
        <Button
          type="button"
          text
          label={t('discount.choose_found')}
          onClick={() => setWork((w) => [...w, ...found.map((i) => i.id as string).filter((id) => !w.includes(id))])}
        />
        <Button
          type="button"
          text
          label={t('discount.drop_found')}
          onClick={() => setWork((w) => w.filter((id) => !found.some((i) => i.id === id)))}
        />
      </div>
      <div
        ref={box}
        data-testid="chooser-list"
        style={{ height: LIST_HEIGHT, overflowY: 'auto', position: 'relative' }}
        onScroll={(e) => setScroll(e.currentTarget.scrollTop)}
      >
        {found.length === 0 ? (
          <div>{t('message.no_data')}</div>
        ) : (
          <div style={{ height: found.length * ROW_HEIGHT, position: 'relative' }}>
            {found.slice(first, last).map((item, k) => (
              <label
                key={item.id}
                className="kv-check"
                style={{ position: 'absolute', top: (first + k) * ROW_HEIGHT, height: ROW_HEIGHT, left: 0, right: 0 }}
              >
                <input type="checkbox" checked={work.includes(item.id as string)} onChange={() => toggle(item.id as string)} />
                <span>{item.name}</span>
              </label>
            ))}
          </div>
        )}
      </div>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button
          type="button"
          label="ОК"
          onClick={() => {
            onApply(work);
            onClose();
          }}
        />
      </div>
    </Dialog>
  );
}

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

function DiscountFormDialog({ initial, onClose }: FormProps) {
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
  const [example, setExample] = useState<{ product: ProductEntity; count: number; result: PriceBreakdown } | null>(null);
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

  // The worked example, 300 ms after the last change; a newer change wins.
  const sequence = useRef(0);
  const sample = useMemo(
    () =>
      products.find((p) => p.id && form.productIds.includes(p.id)) ??
      products.find((p) => p.group?.id && form.groupIds.includes(p.group.id)),
    [products, form.productIds, form.groupIds],
  );
  useEffect(() => {
    const mine = ++sequence.current;
    const price = sample ? Number(sample.sale_price) : 0;
    if (!sample?.id || price <= 0 || form.value <= 0 || form.channels.length === 0) {
      setExample(null);
      return;
    }
    const count = exampleQuantity(form, price);
    const timer = setTimeout(() => {
      discountApi
        .previewDiscount({ discount: toDiscountDTO(form), product_id: sample.id as string, count })
        .then((result) => {
          if (mine === sequence.current) setExample({ product: sample, count, result });
        })
        .catch(() => {
          if (mine === sequence.current) setExample(null);
        });
    }, 300);
    return () => clearTimeout(timer);
  }, [form, sample]);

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

// ---- List ----

interface Filters {
  search?: string;
  condition?: Condition;
  channel?: OrderType;
}

export function DiscountPage() {
  const { t } = useTranslation();
  const { items, loading, load, remove } = useDiscountStore();
  const products = useProductStore((s) => s.products);
  const [filters, setFilters] = useState<Filters>({});
  const [showFilters, setShowFilters] = useState(false);
  const [editing, setEditing] = useState<DiscountForm | null>(null);
  const deleting = useDeleteWithConfirm<DiscountEntity>((d) =>
    deleteOne(d)
      .then(() => showSuccessToast('discount.deleted'))
      .catch((e) => showErrorToast(failureText(e))),
  );
  const [selected, setSelected] = useState<DiscountEntity[]>([]);
  const [bulk, setBulk] = useState(false);

  useEffect(() => {
    load().catch((e) => showErrorToast(failureText(e)));
  }, [load]);

  const unitOf = (d: DiscountEntity) =>
    ruleUnit(d.targets?.product_ids ?? [], d.targets?.group_ids ?? [], products, t('discount.unit_fallback'));
  const shown = items.filter((d) => {
    const f = formFromDiscount(d);
    const text = filters.search?.trim().toLocaleLowerCase();
    if (text && !d.name.toLocaleLowerCase().includes(text)) return false;
    if (filters.condition && f.condition !== filters.condition) return false;
    if (filters.channel && !(d.order_types ?? []).includes(filters.channel)) return false;
    return true;
  });

  const columns: Column<DiscountEntity>[] = [
    { key: 'name', header: t('discount.name'), accessor: 'name' },
    {
      key: 'size',
      header: t('discount.size'),
      accessor: (d) => shortSize(formFromDiscount(d), unitOf(d), t),
      render: (d) => <code>{shortSize(formFromDiscount(d), unitOf(d), t)}</code>,
    },
    { key: 'condition', header: t('discount.condition'), accessor: (d) => shortCondition(formFromDiscount(d), unitOf(d), t) },
    { key: 'channels', header: t('discount.channels'), accessor: (d) => shortChannels(formFromDiscount(d).channels, t) },
    {
      key: 'targets',
      header: t('discount.targets'),
      accessor: (d) => shortTargets(d.targets?.product_ids ?? [], d.targets?.group_ids ?? [], t),
      render: (d) => {
        const ids = [d.targets?.product_ids ?? [], d.targets?.group_ids ?? []] as const;
        const unbound = ids[0].length === 0 && ids[1].length === 0;
        return <span className={unbound ? 'kv-tone-danger' : undefined}>{shortTargets(ids[0], ids[1], t)}</span>;
      },
    },
  ];

  const deleteOne = async (d: DiscountEntity) => {
    if (!d.id) return;
    await remove(d.id);
  };

  return (
    <div className="kv-page">
      <PageHeader
        title="menu.dictionary.discounts"
        showSearch={false}
        hasActiveFilters={Object.keys(filters).length > 0}
        onShowFilters={() => setShowFilters(true)}
        clearFilters={() => setFilters({})}
        onAdd={() => setEditing(newDiscountForm())}
        selectedCount={selected.length}
        onBulkDelete={() => setBulk(true)}
      />
      <EntityTable
        data={shown}
        columns={columns}
        loading={loading}
        selectable
        onSelectionChange={setSelected}
        pageSize={25}
        rowKey={(d, i) => d.id ?? i}
        onEdit={(d) => setEditing(formFromDiscount(d))}
        onDelete={deleting.ask}
      />
      <FilterDialog
        open={showFilters}
        onClose={() => setShowFilters(false)}
        onApply={(v: FilterValues) => setFilters(v)}
        initialFilters={filters as FilterValues}
        fields={[
          { key: 'search', label: 'discount.search', component: <InputText placeholder={t('discount.search_placeholder')} /> },
          {
            key: 'condition',
            label: 'discount.condition',
            component: (
              <select>
                <option value="">{t('discount.all')}</option>
                {CONDITIONS.map((c) => (
                  <option key={c} value={c}>
                    {t(`discount.condition_kind.${c}`)}
                  </option>
                ))}
              </select>
            ),
          },
          {
            key: 'channel',
            label: 'discount.channels',
            component: (
              <select>
                <option value="">{t('discount.all')}</option>
                {CHANNELS.map((c) => (
                  <option key={c} value={c}>
                    {t(`discount.channel.${c}`)}
                  </option>
                ))}
              </select>
            ),
          },
        ]}
      />
      {editing && <DiscountFormDialog initial={editing} onClose={() => setEditing(null)} />}
      <DeleteConfirmDialog
        state={deleting}
        title={t('discount.delete_title')}
        question={(d) => (
          <>
            {t('discount.delete_text', { name: d.name })}
            <br />
            {t('discount.irreversible')}
          </>
        )}
      />
      <ConfirmDialog
        open={bulk}
        title={t('discount.bulk_title')}
        description={
          <>
            {t('discount.bulk_text')}
            <br />
            {t('discount.irreversible')}
          </>
        }
        confirmLabel={`${t('control.delete')} (${selected.length})`}
        cancelLabel={t('control.cancel')}
        confirmSeverity="danger"
        onCancel={() => setBulk(false)}
        onConfirm={() => {
          setBulk(false);
          const chosen = selected;
          void (async () => {
            for (const d of chosen) {
              try {
                await deleteOne(d);
              } catch (e) {
                showErrorToast(failureText(e));
              }
            }
            showSuccessToast('discount.deleted');
            setSelected([]);
          })();
        }}
      />
    </div>
  );
}
