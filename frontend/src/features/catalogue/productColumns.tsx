// The columns of the product list: picture, name with article and bar code, type, group, unit,
// balance and prices.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { Column } from '@/components/EntityTable';
import type { ProductEntity } from '@/api/records';
import { priceCaption } from '@/features/catalogue/priceDialog';
import { ProductThumb } from '@/features/catalogue/productImages';
import { balanceTone, formatSum } from '@/features/catalogue/productModel';

export function useColumns(): Column<ProductEntity>[] {
  const { t } = useTranslation();
  return useMemo(
    () => [
      {
        key: 'name',
        header: t('product.col.name'),
        accessor: 'name',
        render: (p) => (
          <span className="kv-product-name">
            <i className="pi pi-box" />
            <span>
              <span>{p.name}</span>
              <small className="kv-muted">{p.short_name}</small>
            </span>
          </span>
        ),
      },
      { key: 'photo', header: t('product.col.photo'), accessor: 'image_paths', sortable: false, render: (p) => <ProductThumb paths={p.image_paths} name={p.name} /> },
      {
        key: 'article',
        header: t('product.col.article'),
        accessor: 'article',
        render: (p) => (
          <span className="kv-mono">
            <i className="pi pi-hashtag" /> {p.article}
          </span>
        ),
      },
      {
        key: 'product_type',
        header: t('product.col.type'),
        accessor: 'product_type',
        render: (p) => <span className="kv-badge kv-tone-neutral">{t(`product.types.${p.product_type}`)}</span>,
      },
      {
        key: 'balance',
        header: t('product.col.balance'),
        accessor: 'balance',
        align: 'right',
        render: (p) => (
          <span className={`kv-badge kv-tone-${balanceTone(Number(p.balance))}`}>
            {Number(p.balance)} {p.unit?.short_name ?? ''}
          </span>
        ),
      },
      {
        key: 'prices',
        header: t('product.col.price_list'),
        accessor: 'sale_price',
        sortable: false,
        render: (p) => (
          <span className="kv-price-lines">
            <span>
              {priceCaption('Sale')}: {formatSum(p.sale_price)}
            </span>
            <span>
              {priceCaption('Income')}: {formatSum(p.income_price)}
            </span>
            <span>
              {priceCaption('Outcome')}: {formatSum(p.outcome_price)}
            </span>
          </span>
        ),
      },
      {
        key: 'unit',
        header: t('product.col.unit'),
        accessor: (p) => p.unit?.short_name ?? '',
        sortable: false,
        render: (p) => (p.unit ? <span className="kv-badge kv-outline">{p.unit.short_name}</span> : '—'),
      },
      {
        key: 'bar_code',
        header: t('product.col.bar_code'),
        accessor: 'bar_code',
        sortable: false,
        render: (p) => (
          <span className="kv-mono">
            <i className="pi pi-barcode" /> {p.bar_code}
          </span>
        ),
      },
      {
        key: 'group',
        header: t('product.col.group'),
        accessor: (p) => p.group?.name ?? '',
        sortable: false,
        render: (p) => (p.group ? <span className="kv-badge kv-outline">{p.group.name}</span> : '—'),
      },
    ],
    [t],
  );
}

