// The details dialog of one contract: cars with their cards and limits, product quotas, price,
// payments and signing, renewal, operations.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { ContractCarEntity } from '@/api/records';
import { useContractDetails } from '@/features/contracts/useContractDetails';
import { shownDay } from '@/features/contracts/contractModel';
import { ContractCarsTab } from '@/features/contracts/carSections';
import { useCarDetails } from '@/features/contracts/useCarDetails';
import { StatusBadges } from '@/features/contracts/contractFields';
import { CarDialog, RenewDialog } from '@/features/contracts/contractItemDialogs';
import { ProductsTab } from '@/features/contracts/ProductsTab';
import { PaymentsTab } from '@/features/contracts/PaymentsTab';
import { OperationsTab } from '@/features/contracts/OperationsTab';

type DetailsTab = 'cars' | 'products' | 'payments' | 'operations';

export function ContractDetailsDialog({ contractId, onClose }: { contractId: string; onClose: () => void }) {
  const { t } = useTranslation();
  const { contract, setContract, cars, quotas, operations, reload: load } = useContractDetails(contractId);
  const [tab, setTab] = useState<DetailsTab>('cars');
  const [renewing, setRenewing] = useState(false);
  const [editingCar, setEditingCar] = useState<ContractCarEntity | null | undefined>(undefined);
  const carDetails = useCarDetails();
  const counts: Record<DetailsTab, number> = {
    cars: cars.length,
    products: quotas.length,
    payments: contract?.payments.length ?? 0,
    operations: operations.length,
  };
  return (
    <Dialog visible onHide={onClose} header={t('contract.details_title')} modal className="kv-details-dialog">
      {contract && (
        <div data-testid="contract-details">
          <div className="kv-contract-head" data-testid="contract-head">
            <h3>{contract.name}</h3>
            <span className="kv-contract-badges" data-testid="contract-badges">
              <StatusBadges contract={contract} />
            </span>
            {contract.status === 'Active' && (
              <Button type="button" className="kv-contract-renew" data-testid="contract-renew" label={t('contract.renew')} onClick={() => setRenewing(true)} />
            )}
          </div>
          <div>{contract.contract_name}</div>
          <div>{contract.client?.name ?? t('contract.no_client')}</div>
          <div>
            {shownDay(contract.d_begin)} – {shownDay(contract.d_end)}
          </div>
          <div role="tablist" className="kv-tabs">
            {(['cars', 'products', 'payments', 'operations'] as const).map((k) => (
              <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
                {t(`contract.tab_${k}`)} ({counts[k]})
              </button>
            ))}
          </div>
          {tab === 'cars' && (
            <ContractCarsTab
              contract={contract}
              cars={cars}
              quotas={quotas}
              cache={carDetails}
              onEditCar={(car) => setEditingCar(car)}
              onAddCar={() => setEditingCar(null)}
            />
          )}
          {editingCar !== undefined && (
            <CarDialog
              car={editingCar}
              contractId={contract.id ?? ''}
              onDone={(changed) => {
                setEditingCar(undefined);
                if (!changed) return;
                carDetails.drop();
                load();
              }}
            />
          )}
          {tab === 'products' && <ProductsTab contract={contract} quotas={quotas} reload={load} />}
          {tab === 'payments' && <PaymentsTab contract={contract} onContract={setContract} />}
          {tab === 'operations' && <OperationsTab rows={operations} />}
          {renewing && (
            <RenewDialog
              contract={contract}
              onDone={(renewed) => {
                setRenewing(false);
                if (renewed) load();
              }}
            />
          )}
        </div>
      )}
    </Dialog>
  );
}
