// Clients and contracts: the period's sales, payments and debts per client and, for the roles
// that may see it, per contract; each part with its own period, search and export.
import { Suspense, lazy, useCallback, useMemo, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import type { ClientReportRow, ContractReportRow } from '@/api/records';
import { SCREEN_CHUNKS } from '@/app/routeTable';
import { useClientsContractsStore } from '@/features/reports/store';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import { exportData, type ExportColumn, type ExportFormat } from '@/lib/export';
import { formatListDate } from '@/lib/format';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportMenu } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { money, numberOf, periodText } from '@/features/reports/reportFormat';

// The contract details dialog comes with the contracts chunk, loaded through the route table.
const ContractDetailsDialog = lazy(async () => {
  const chunk = await SCREEN_CHUNKS.contracts();
  return { default: chunk.ContractDetailsDialog as ComponentType<{ contractId: string; onClose: () => void }> };
});

const sum = <T,>(rows: readonly T[], f: (r: T) => number) => rows.reduce((s, r) => s + numberOf(f(r)), 0);
const contains = (text: string | null | undefined, q: string) => (text ?? '').toLowerCase().includes(q);

/** One part's rows for its period: loaded on each new period, dropped answers of older loads. */
function usePartRows<T>(load: (p: Period) => Promise<T[] | null>) {
  const [rows, setRows] = useState<T[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const reload = useCallback(
    (p: Period) => {
      const mine = ++seq.current;
      setLoading(true);
      load(p)
        .then((r) => {
          if (mine !== seq.current) return;
          setRows(r ?? []);
          setError(null);
        })
        .catch((e: unknown) => {
          if (mine !== seq.current) return;
          setRows(null);
          setError(e instanceof Error && e.message ? e.message : 'Failed to load report');
        })
        .finally(() => mine === seq.current && setLoading(false));
    },
    [load],
  );
  return { rows, error, loading, reload };
}

interface PartProps<T> {
  testId: string;
  load: (p: Period) => Promise<T[] | null>;
  search: (row: T, q: string) => boolean;
  debt: (row: T) => number;
  exportName: string;
  exportTitle: string;
  exportColumns: ExportColumn<T>[];
  empty: string;
  table: (rows: T[]) => React.ReactNode;
}

function ReportPart<T>({ testId, load, search, debt, exportName, exportTitle, exportColumns, empty, table }: PartProps<T>) {
  const { t } = useTranslation();
  const { rows, error, loading, reload } = usePartRows(load);
  const period = usePeriod({ onPeriod: reload });
  const [query, setQuery] = useState('');
  const exporting = useExportRun();
  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    return (rows ?? []).filter((r) => !q || search(r, q));
  }, [rows, query, search]);
  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (shown.length === 0) {
        nothingTo('export');
        return null;
      }
      return exportData(
        shown,
        { filename: exportName, title: t(exportTitle), orientation: 'landscape', columns: exportColumns, metadata: { [t('report.period')]: periodText(period.period) } },
        format,
        { onProgress: exporting.onProgress },
      );
    });
  return (
    <section className="kv-report-part" data-testid={testId}>
      <div className="kv-report-toolbar">
        <PeriodBar state={period} />
        <ExportMenu formats={['xlsx', 'csv', 'pdf']} onExport={onExport} disabled={loading || shown.length === 0} loading={exporting.busy} />
        <Button type="button" size="small" text icon={loading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} aria-label={t('report.refresh')} disabled={loading || !period.period} onClick={() => period.period && reload(period.period)} />
      </div>
      <ExportProgressBar run={exporting} />
      <div className="kv-report-line">
        <span>
          {t('report.period')}: {periodText(period.period)}
        </span>
        {(rows ?? []).some((r) => debt(r) > 0) && <span className="kv-badge kv-badge-bad">{t('client_report.has_debtors')}</span>}
        <span className="kv-badge" data-testid="row-count">{shown.length}</span>
        <InputText className="kv-report-search" placeholder={t('client_report.search')} aria-label={t('client_report.search')} value={query} onChange={(e) => setQuery(e.target.value)} />
      </div>
      {error ? <p className="kv-negative">{error}</p> : rows && rows.length === 0 ? <p className="kv-muted">{t(empty)}</p> : table(shown)}
    </section>
  );
}

function ClientTable({ rows }: { rows: ClientReportRow[] }) {
  const { t } = useTranslation();
  const dash = (v: number) => (v === 0 ? '—' : money(v));
  return (
    <table className="kv-table kv-report-table" data-testid="client-report-table">
      <thead>
        <tr>
          <th>#</th>
          <th>{t('client_report.client_name')}</th>
          <th>{t('client_report.client_type')}</th>
          <th>{t('client_report.orders')}</th>
          <th>{t('client_report.sales')}</th>
          <th>{t('client_report.returns')}</th>
          <th>{t('client_report.paid')}</th>
          <th>{t('client_report.debt')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={r.clientId} className={r.debt > 0 ? 'kv-row-debt' : undefined}>
            <td>{i + 1}</td>
            <td>{r.clientName}</td>
            <td>{r.clientType}</td>
            <td className="kv-num">{r.ordersCount}</td>
            <td className="kv-num">{money(r.saleSum)}</td>
            <td className="kv-num">{dash(r.returnsSum)}</td>
            <td className="kv-num">{dash(r.paidSum)}</td>
            <td className={`kv-num${r.debt > 0 ? ' kv-negative' : ''}`}>{money(r.debt)}</td>
          </tr>
        ))}
      </tbody>
      <tfoot>
        <tr data-testid="client-report-total">
          <td colSpan={3}>
            {t('report.total')} ({rows.length})
          </td>
          <td className="kv-num">{sum(rows, (r) => r.ordersCount)}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.saleSum))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.returnsSum))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.paidSum))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.debt))}</td>
        </tr>
      </tfoot>
    </table>
  );
}

const day = (v: string | null | undefined) => formatListDate(v).slice(0, 10);

function ContractTable({ rows, onOpen }: { rows: ContractReportRow[]; onOpen: (id: string) => void }) {
  const { t } = useTranslation();
  const noBudget = (r: ContractReportRow) => !(r.limitAmount > 0);
  return (
    <table className="kv-table kv-report-table" data-testid="contract-report-table">
      <thead>
        <tr>
          <th>#</th>
          <th>{t('client_report.contract_name')}</th>
          <th>{t('client_report.client')}</th>
          <th>{t('client_report.status')}</th>
          <th>{t('client_report.contract_price')}</th>
          <th>{t('client_report.paid')}</th>
          <th>{t('client_report.debt')}</th>
          <th>{t('client_report.limit_remaining')}</th>
          <th>{t('client_report.dispensed')}</th>
          <th>{t('client_report.operations')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={r.contractId} className="kv-clickable" title={t('client_report.open_contract')} onClick={() => onOpen(r.contractId)}>
            <td>{i + 1}</td>
            <td>
              <div>{r.contractName}</div>
              <small className="kv-muted">
                {day(r.dBegin)} – {day(r.dEnd)}
              </small>
            </td>
            <td>{r.clientName || '—'}</td>
            <td>{t(r.status === 'Active' ? 'client_report.signed' : 'client_report.draft')}</td>
            <td className="kv-num">{money(r.contractPrice)}</td>
            <td className="kv-num">{money(r.totalPaid)}</td>
            <td className={`kv-num${r.paymentDebt > 0 ? ' kv-negative' : ''}`}>{money(r.paymentDebt)}</td>
            <td className="kv-num">{noBudget(r) ? '—' : money(r.limitRemaining)}</td>
            <td className="kv-num">{money(r.dispensedSum)}</td>
            <td className="kv-num">{r.operationsCount}</td>
          </tr>
        ))}
      </tbody>
      <tfoot>
        <tr data-testid="contract-report-total">
          <td colSpan={4}>
            {t('report.total')} ({rows.length})
          </td>
          <td className="kv-num">{money(sum(rows, (r) => r.contractPrice))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.totalPaid))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.paymentDebt))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.limitRemaining))}</td>
          <td className="kv-num">{money(sum(rows, (r) => r.dispensedSum))}</td>
          <td className="kv-num">{sum(rows, (r) => r.operationsCount)}</td>
        </tr>
      </tfoot>
    </table>
  );
}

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
