// The tables of the clients and contracts report, each with its totals: a client's sales,
// returns, payments and debt; a contract's price, payments, debt, budget left and fuel dispensed.
import { useTranslation } from 'react-i18next';
import type { ClientReportRow, ContractReportRow } from '@/api/records';
import { formatListDate } from '@/lib/format';
import { money, numberOf } from '@/features/reports/reportFormat';

const sum = <T,>(rows: readonly T[], f: (r: T) => number) => rows.reduce((s, r) => s + numberOf(f(r)), 0);

export function ClientTable({ rows }: { rows: ClientReportRow[] }) {
  const { t } = useTranslation();
  const dash = (v: number) => (v === 0 ? '—' : money(v));
  return (
    <div className="kv-table-scroll">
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
    </div>
  );
}

const day = (v: string | null | undefined) => formatListDate(v).slice(0, 10);

export function ContractTable({ rows, onOpen }: { rows: ContractReportRow[]; onOpen: (id: string) => void }) {
  const { t } = useTranslation();
  const noBudget = (r: ContractReportRow) => !(r.limitAmount > 0);
  return (
    <div className="kv-table-scroll">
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
            <th>{t('client_report.overpaid')}</th>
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
              <td
                className={`kv-num${r.paymentExcess > 0 ? ' kv-overpaid' : ''}`}
                data-testid="contract-overpaid"
                title={r.paymentExcess > 0 ? t('client_report.overpaid_hint') : undefined}
              >
                {r.paymentExcess > 0 ? money(r.paymentExcess) : '—'}
              </td>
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
            <td className="kv-num">{money(sum(rows, (r) => r.paymentExcess))}</td>
            <td className="kv-num">{money(sum(rows, (r) => r.limitRemaining))}</td>
            <td className="kv-num">{money(sum(rows, (r) => r.dispensedSum))}</td>
            <td className="kv-num">{sum(rows, (r) => r.operationsCount)}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
