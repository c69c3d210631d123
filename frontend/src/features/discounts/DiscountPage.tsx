// The list of discount rules, their filters and deletion.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { InputText } from 'primereact/inputtext';
import type { DiscountEntity, OrderType } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useProductStore } from '@/features/catalogue/productStore';
import { useDiscountStore } from '@/features/discounts/store';
import {
  CHANNELS, CONDITIONS, formFromDiscount, newDiscountForm, ruleUnit, shortChannels, shortCondition, shortSize, shortTargets, type Condition, type DiscountForm,
} from '@/features/discounts/discountModel';
import { DiscountFormDialog } from '@/features/discounts/DiscountFormDialog';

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
  const bulkDeleting = useDeleteWithConfirm<DiscountEntity[]>(async (chosen) => {
    for (const d of chosen) {
      try {
        await deleteOne(d);
      } catch (e) {
        showErrorToast(failureText(e));
      }
    }
    showSuccessToast('discount.deleted');
    setSelected([]);
  });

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
        onBulkDelete={() => bulkDeleting.ask(selected)}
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
      <DeleteConfirmDialog
        state={bulkDeleting}
        title={t('discount.bulk_title')}
        question={() => (
          <>
            {t('discount.bulk_text')}
            <br />
            {t('discount.irreversible')}
          </>
        )}
      />
    </div>
  );
}
