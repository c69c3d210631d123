// The product screen (products and warehouse routes): the core-paged list with search, filter,
// period, sorting and selection, and the form, price and label dialogs. The filter dialog and
// the period bar are in productFilters.tsx.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { MenuItem } from 'primereact/menuitem';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable } from '@/components/EntityTable';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import type { ProductEntity } from '@/api/records';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { useGroupStore } from '@/features/catalogue/stores';
import { useProductStore } from '@/features/catalogue/productStore';
import { useProductListStore } from '@/features/catalogue/productListStore';
import { ProductForm } from '@/features/catalogue/productForm';
import { PriceDialog } from '@/features/catalogue/priceDialog';
import { LabelDialog } from '@/features/catalogue/labelDialog';
import { useColumns } from '@/features/catalogue/productColumns';
import { ProductFilterDialog, ProductPeriodBar } from '@/features/catalogue/productFilters';
import { EMPTY_PRODUCT_FILTER, PRODUCT_PAGE_SIZE, filterText, hasActiveFilters, sortFieldOf, sortStateOf } from '@/features/catalogue/productModel';
import '@/features/catalogue/productScreens.css';

function failureOf(e: unknown, fallback = 'error.unknown_error'): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

const logged = (what: string) => (e: unknown) => console.error(`[Products] Failed to ${what}:`, e);

/** Deletes the products one after the other; a failure is shown and the others go on. */
export async function deleteProducts(ids: string[], remove: (id: string) => Promise<void>): Promise<void> {
  for (const id of ids) {
    try {
      await remove(id);
    } catch (e) {
      showErrorToast(failureOf(e));
    }
  }
}

export function ProductPage() {
  const { t } = useTranslation();
  const { query, rows, pagination, loading, load } = useProductListStore();
  const groups = useGroupStore((s) => s.items);
  const columns = useColumns();
  const [selected, setSelected] = useState<ProductEntity[]>([]);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [periodOpen, setPeriodOpen] = useState(false);
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [editing, setEditing] = useState<ProductEntity | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [pricing, setPricing] = useState<ProductEntity | null>(null);
  const [labelling, setLabelling] = useState<ProductEntity | null>(null);
  const deleting = useDeleteWithConfirm<ProductEntity>((row) => removeOne(row));
  const bulkDeleting = useDeleteWithConfirm<ProductEntity[]>((chosen) => removeSelected(chosen));

  const reload = () => load().catch(logged('load the page'));

  useEffect(() => {
    useProductListStore.getState().reset();
    void useProductListStore.getState().load();
    useProductStore.getState().loadProducts().catch(logged('load the products'));
    useGroupStore.getState().load().catch(logged('load the groups'));
  }, []);

  const filters = query.filters;
  const clearAll = () => {
    setFrom('');
    setTo('');
    setPeriodOpen(false);
    void load({ filters: EMPTY_PRODUCT_FILTER });
  };

  const recalc = async () => {
    try {
      await useProductStore.getState().calculateAllBalances();
      await reload();
      showSuccessToast('product.recalc_done');
    } catch (e) {
      showErrorToast(failureOf(e));
    }
  };

  const removeOne = async (p: ProductEntity) => {
    if (!p.id) return;
    try {
      await useProductStore.getState().deleteProduct(p.id);
      showSuccessToast('product.deleted');
    } catch (e) {
      showErrorToast(failureOf(e));
    }
    await reload();
  };

  const removeSelected = async (chosen: ProductEntity[]) => {
    const ids = chosen.map((p) => p.id).filter((id): id is string => typeof id === 'string');
    await deleteProducts(ids, (id) => useProductStore.getState().deleteProduct(id));
    showSuccessToast('product.deleted');
    setSelected([]);
    await reload();
  };

  const actions = (p: ProductEntity): MenuItem[] => [
    {
      label: t('product.edit'),
      icon: 'pi pi-pencil',
      command: () => {
        setEditing(p);
        setFormOpen(true);
      },
    },
    { label: t('product.delete'), icon: 'pi pi-trash', className: 'kv-destructive', command: () => deleting.ask(p) },
    { label: t('product.manage_prices'), icon: 'pi pi-dollar', command: () => setPricing(p) },
    { label: t('product.print_label'), icon: 'pi pi-print', command: () => setLabelling(p) },
  ];

  const total = pagination?.count ?? 0;
  return (
    <div className="kv-screen kv-products" data-testid="product-page">
      <PageHeader
        title="menu.dictionary.products"
        hasActiveFilters={hasActiveFilters(filters)}
        onShowFilters={() => setFiltersOpen(true)}
        onAdd={() => {
          setEditing(null);
          setFormOpen(true);
        }}
        clearFilters={clearAll}
        selectedCount={selected.length}
        onBulkDelete={() => bulkDeleting.ask(selected)}
        searchValue={filters.search ?? ''}
        searchDebounceMs={300}
        onSearchChange={(text) => {
          const search = filterText(text);
          if (search !== useProductListStore.getState().query.filters.search) void load({ filters: { search } });
        }}
        onClearSearch={() => void load({ filters: { search: null } })}
      />
      <div className="kv-product-tools">
        <Button
          type="button"
          outlined={!periodOpen}
          icon="pi pi-calendar"
          label={t('product.period')}
          tooltip={t('product.period_hint')}
          aria-pressed={periodOpen}
          onClick={() => setPeriodOpen(!periodOpen)}
        />
        <Button type="button" outlined icon="pi pi-calculator" label={t('product.recalc')} onClick={() => void recalc()} />
      </div>
      {periodOpen && (
        <ProductPeriodBar
          from={from}
          to={to}
          onFrom={setFrom}
          onTo={setTo}
          onApply={() => void load({ filters: { activeDateFrom: from || null, activeDateTo: to || null } })}
          onClear={() => {
            setFrom('');
            setTo('');
            setPeriodOpen(false);
            void load({ filters: { activeDateFrom: null, activeDateTo: null } });
          }}
        />
      )}
      {total > 0 && (
        <div className="kv-total" data-testid="product-total">
          {t('product.total')}: {total} {t('product.total_unit')}
        </div>
      )}
      <EntityTable<ProductEntity>
        data={rows}
        columns={columns}
        loading={loading}
        actions={actions}
        selectable
        onSelectionChange={setSelected}
        rowKey={(p, i) => String(p.id ?? i)}
        server={{
          pageIndex: Math.max(0, query.page - 1),
          pageCount: pagination?.pageCount ?? 1,
          totalCount: total,
          pageSize: PRODUCT_PAGE_SIZE,
          sort: sortStateOf(query),
          onPageChange: (index) => void load({ page: index + 1 }),
          onSortChange: (s) => void load({ sortField: sortFieldOf(s.key), sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      <ProductFilterDialog
        open={filtersOpen}
        onClose={() => setFiltersOpen(false)}
        filters={filters}
        groups={groups}
        onApply={(change) => void load({ filters: change })}
      />
      <ProductForm visible={formOpen} product={editing} onHide={() => setFormOpen(false)} onSaved={() => void reload()} />
      <PriceDialog product={pricing} onHide={() => setPricing(null)} onChanged={() => void reload()} />
      <LabelDialog product={labelling} onHide={() => setLabelling(null)} />
      <DeleteConfirmDialog
        state={deleting}
        title={t('product.delete_title')}
        confirmLabel={t('product.delete')}
        question={(p) => (
          <>
            <div>{t('product.delete_question', { name: p.name })}</div>
            <div className="kv-muted">{t('product.irreversible')}</div>
          </>
        )}
      />
      <DeleteConfirmDialog
        state={bulkDeleting}
        title={t('product.bulk_title')}
        confirmLabel={t('product.delete')}
        question={() => (
          <>
            <div>{t('product.bulk_question')}</div>
            <div className="kv-muted">{t('product.irreversible')}</div>
          </>
        )}
      />
    </div>
  );
}

/** The warehouse route shows the same screen. */
export const WarehousePage = ProductPage;
