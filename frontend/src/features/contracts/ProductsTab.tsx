// The product quotas of a contract.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ContractEntity, ContractProductEntity } from '@/api/records';
import { amount } from '@/features/contracts/contractModel';
import { formatFixed } from '@/lib/format';
import { ProductDialog } from '@/features/contracts/contractItemDialogs';

export function ProductsTab({ contract, quotas, reload }: { contract: ContractEntity; quotas: ContractProductEntity[]; reload: () => void }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<ContractProductEntity | null | undefined>(undefined);
  return (
    <section data-testid="products-tab">
      <div className="kv-section-head">
        <h4>{t('contract.products_title')}</h4>
        <Button type="button" label={t('contract.add_product')} onClick={() => setEditing(null)} />
      </div>
      {quotas.length === 0 ? (
        <p>{t('contract.no_products')}</p>
      ) : (
        <ul className="kv-plain-list">
          {quotas.map((q) => (
            <li key={q.id ?? ''}>
              <button type="button" className="kv-link" onClick={() => setEditing(q)}>
                {q.product?.name ?? '—'}
              </button>{' '}
              <small>
                {t('contract.count')}: {formatFixed(amount(q.count), 2)} · {t('contract.article')}: {q.article}
              </small>
            </li>
          ))}
        </ul>
      )}
      {editing !== undefined && (
        <ProductDialog
          quota={editing}
          contractId={contract.id ?? ''}
          onDone={(changed) => {
            setEditing(undefined);
            if (changed) reload();
          }}
        />
      )}
    </section>
  );
}
