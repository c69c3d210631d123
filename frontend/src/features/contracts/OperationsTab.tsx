// The operations charged to a contract, with their totals.
import { useTranslation } from 'react-i18next';
import type { ContractOperationRow } from '@/api/records';
import { amount, operationTotals, orderTypeKey } from '@/features/contracts/contractModel';
import { formatDateTime, formatFixed, formatMoneyWithUnit } from '@/lib/format';

export function OperationsTab({ rows }: { rows: ContractOperationRow[] }) {
  const { t } = useTranslation();
  const totals = operationTotals(rows);
  return (
    <section data-testid="operations-tab">
      <div className="kv-figures">
        <span>
          {t('contract.operations_count')}: {rows.length}
        </span>{' '}
        <span>
          {t('contract.dispensed_total')}: {formatFixed(totals.count, 2)}
        </span>{' '}
        <span>
          {t('contract.dispensed_sum')}: {formatMoneyWithUnit(totals.cost)}
        </span>
      </div>
      {rows.length === 0 ? (
        <p>{t('contract.no_operations')}</p>
      ) : (
        <table className="kv-table">
          <thead>
            <tr>
              {['op_date', 'op_type', 'op_car', 'op_product', 'op_count', 'op_price', 'op_sum'].map((k) => (
                <th key={k}>{t(`contract.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const typeKey = orderTypeKey(r.orderType);
              return (
                <tr key={r.orderItemId}>
                  <td>{formatDateTime(r.date)}</td>
                  <td>
                    <span className="kv-badge">{typeKey ? t(typeKey) : r.orderType}</span>
                  </td>
                  <td>{r.carName ?? '—'}</td>
                  <td>{r.productName}</td>
                  <td>{formatFixed(amount(r.count), 2)}</td>
                  <td>{formatFixed(amount(r.price), 2)}</td>
                  <td>{formatMoneyWithUnit(r.cost)}</td>
                </tr>
              );
            })}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={4}>{t('contract.op_total')}</td>
              <td>{formatFixed(totals.count, 2)}</td>
              <td />
              <td>{formatMoneyWithUnit(totals.cost)}</td>
            </tr>
          </tfoot>
        </table>
      )}
    </section>
  );
}
