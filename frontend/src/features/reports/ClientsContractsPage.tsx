// Clients and contracts: the period's sales, payments and debts per client and, for the roles
// that may see it, per contract; each part with its own period, search and export.
import { Suspense, lazy, useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ClientReportRow, ContractReportRow } from '@/api/records';
import { useClientsContractsStore } from '@/features/reports/store';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import type { ExportColumn } from '@/lib/export';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import type { Period } from '@/features/reports/period/periodModel';
import { ReportPart } from '@/features/reports/ReportPart';
import { ClientTable, ContractTable } from '@/features/reports/ClientContractTables';

// The contract details dialog is loaded when first opened.
const ContractDetailsDialog = lazy(async () => ({ default: (await import('@/features/contracts/ContractDetailsDialog')).ContractDetailsDialog }));

const contains = (text: string | null | undefined, q: string) => (text ?? '').toLowerCase().includes(q);

const loadClients = (p: Period) => useClientsContractsStore.getState().getClientReport({ dateFrom: p.from, dateTo: p.to });
const loadContracts = (p: Period) => useClientsContractsStore.getState().getContractReport(p.from, p.to);

export function ClientsContractsPage() {
  const { t } = useTranslation();
  const roles = useUserStore((s) => s.currentUser?.roles ?? null);
  const contracts = hasPermission(roles, 'contract_report');
  const [part, setPart] = useState<'clients' | 'contracts'>('clients');
  const [openContract, setOpenContract] = useState<string | null>(null);
  const clientColumns = useMemo<ExportColumn<ClientReportRow>[]>(
    () => [
      { key: 'clientName', header: t('client_report.client_name') },
      { key: 'clientType', header: t('client_report.client_type') },
      { key: 'ordersCount', header: t('client_report.orders'), dataType: 'number', align: 'right' },
      { key: 'saleSum', header: t('client_report.sales'), dataType: 'currency', align: 'right' },
      { key: 'returnsSum', header: t('client_report.returns'), dataType: 'currency', align: 'right' },
      { key: 'paidSum', header: t('client_report.paid'), dataType: 'currency', align: 'right' },
      { key: 'debt', header: t('client_report.debt'), dataType: 'currency', align: 'right' },
    ],
    [t],
  );
  const contractColumns = useMemo<ExportColumn<ContractReportRow>[]>(
    () => [
      { key: 'contractName', header: t('client_report.contract_name') },
      { key: 'clientName', header: t('client_report.client') },
      { key: 'status', header: t('client_report.status') },
      { key: 'contractPrice', header: t('client_report.contract_price'), dataType: 'currency', align: 'right' },
      { key: 'totalPaid', header: t('client_report.paid'), dataType: 'currency', align: 'right' },
      { key: 'paymentDebt', header: t('client_report.debt'), dataType: 'currency', align: 'right' },
      { key: 'paymentExcess', header: t('client_report.overpaid'), dataType: 'currency', align: 'right' },
      { key: 'limitRemaining', header: t('client_report.limit_remaining'), dataType: 'currency', align: 'right' },
      { key: 'dispensedSum', header: t('client_report.dispensed'), dataType: 'currency', align: 'right' },
      { key: 'operationsCount', header: t('client_report.operations'), dataType: 'number', align: 'right' },
    ],
    [t],
  );
  const searchClient = useCallback((r: ClientReportRow, q: string) => contains(r.clientName, q) || contains(r.clientType, q), []);
  const searchContract = useCallback((r: ContractReportRow, q: string) => contains(r.contractName, q) || contains(r.clientName, q), []);
  return (
    <ReportFrame
      title="menu.report.client_report"
      icon="pi pi-users"
      testId="client-report"
      actions={
        contracts && (
          <span className="kv-segmented">
            <Button type="button" size="small" outlined={part !== 'clients'} aria-pressed={part === 'clients'} label={t('client_report.clients')} onClick={() => setPart('clients')} />
            <Button type="button" size="small" outlined={part !== 'contracts'} aria-pressed={part === 'contracts'} label={t('client_report.contracts')} onClick={() => setPart('contracts')} />
          </span>
        )
      }
    >
      {part === 'clients' || !contracts ? (
        <ReportPart
          testId="client-part"
          load={loadClients}
          search={searchClient}
          debt={(r) => r.debt}
          exportName="client_report"
          exportTitle="client_report.client_title"
          exportColumns={clientColumns}
          empty="client_report.no_clients"
          table={(rows) => <ClientTable rows={rows} />}
        />
      ) : (
        <ReportPart
          testId="contract-part"
          load={loadContracts}
          search={searchContract}
          debt={(r) => r.paymentDebt}
          exportName="contract_report"
          exportTitle="client_report.contract_title"
          exportColumns={contractColumns}
          empty="client_report.no_contracts"
          table={(rows) => <ContractTable rows={rows} onOpen={setOpenContract} />}
        />
      )}
      {openContract && (
        <Suspense fallback={null}>
          <ContractDetailsDialog contractId={openContract} onClose={() => setOpenContract(null)} />
        </Suspense>
      )}
    </ReportFrame>
  );
}
