// The details of one shift: who opened and closed it and when, how long it ran, the money of its
// orders from the movement report, and the tank and pump readings at both ends.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { ShiftData, ShiftEntity } from '@/api/records';
import { formatCentilitres, formatDuration, formatFixed, formatListDate, formatMoney } from '@/lib/format';
import { useShiftMoney } from '@/features/shifts/useShiftMoney';
import { shiftNo } from '@/features/shifts/shiftTexts';
import { moneyBoxes, type MoneyBox } from '@/features/shifts/shiftModel';
import { exportShift, printShift } from '@/features/shifts/shiftExport';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { useExportRun } from '@/features/reports/ui/useExportRun';

const personOf = (u: ShiftEntity['user_open'] | null | undefined) => u?.full_name || u?.username || '—';

function Fact({ label, value, testId }: { label: string; value: string; testId?: string }) {
  return (
    <div className="kv-shift-fact" data-testid={testId}>
      <span className="kv-muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

function MoneySummary({ shift }: { shift: ShiftEntity }) {
  const { t } = useTranslation();
  const { report, count, error, loading } = useShiftMoney(shift);
  const net = Number(report?.totalSum ?? 0);
  const box = (b: MoneyBox) => (
    <div key={b.key} className="kv-shift-money-box" data-testid={`shift-money-${b.key}`}>
      <strong>{t(b.label)}</strong>
      <span>
        {formatMoney(b.sum - b.tax)} {t('currency.sum')}
      </span>
      <small className="kv-muted">
        {t('order.tax')}: {formatMoney(b.tax)} · {t('order.sum_with_tax')}: {formatMoney(b.sum)}
      </small>
    </div>
  );
  return (
    <section className="kv-shift-block" data-testid="shift-money">
      <h3>{t('shift.financial_summary')}</h3>
      {loading ? (
        <p className="kv-muted">{t('control.loading')}</p>
      ) : error ? (
        <p className="kv-negative" role="alert">
          {error}
        </p>
      ) : !report || count === 0 ? (
        <p className="kv-muted">{t('shift.no_operations')}</p>
      ) : (
        <>
          <div className="kv-shift-money">
            <Fact label={t('order.total_incoming')} value={`${formatMoney(report.totalIncoming)} ${t('currency.sum')}`} testId="shift-money-incoming" />
            <Fact label={t('order.total_outgoing')} value={`${formatMoney(report.totalOutgoing)} ${t('currency.sum')}`} testId="shift-money-outgoing" />
            <div className={`kv-shift-fact ${net >= 0 ? 'kv-positive-green' : 'kv-warning-text'}`} data-testid="shift-money-net">
              <span className="kv-muted">{t('order.net_cash_flow')}</span>
              <strong>
                {net >= 0 ? '+' : ''}
                {formatMoney(net)} {t('currency.sum')}
              </strong>
            </div>
            <Fact label={t('order.order_count')} value={String(count)} testId="shift-money-count" />
          </div>
          <div className="kv-shift-money-boxes">{moneyBoxes(report.totalsByType).map(box)}</div>
        </>
      )}
    </section>
  );
}

function TankReadings({ rows }: { rows: ShiftData[] }) {
  const { t } = useTranslation();
  const nozzles = rows.flatMap((r) => (r.dispensers_data ?? []).map((d) => ({ tank: r.number, ...d })));
  return (
    <>
      <table className="kv-table kv-shift-tanks">
        <thead>
          <tr>
            {['tank_number', 'product', 'temperature', 'density', 'level', 'volume', 'level_water', 'volume_water'].map((k) => (
              <th key={k}>{t(`shift.${k}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={`${r.number}-${i}`}>
              <td>{r.number}</td>
              <td>{r.gas}</td>
              <td>{formatFixed(r.temperature, 1)} °C</td>
              <td>{formatFixed(r.density, 3)}</td>
              <td>{formatFixed(r.level_current, 2)} {t('shift.mm')}</td>
              <td>{formatFixed(r.volume_current, 2)} {t('common.liters')}</td>
              <td>{formatFixed(r.level_water, 2)} {t('shift.mm')}</td>
              <td>{formatFixed(r.volume_water, 2)} {t('common.liters')}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {nozzles.length > 0 && (
        <table className="kv-table kv-subtable">
          <caption>{t('shift_data.dispensers_data')}</caption>
          <thead>
            <tr>
              <th>{t('shift.tank_number')}</th>
              {['dispenser_name', 'nozzle_address', 'shift_volume', 'shift_amount', 'total_volume', 'total_amount', 'calc_volume', 'calc_amount'].map((k) => (
                <th key={k}>{t(`shift_data.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {nozzles.map((d, i) => (
              <tr key={`${d.tank}-${d.nozzle_addres}-${i}`}>
                <td>{d.tank}</td>
                <td>{d.dispenser_name}</td>
                <td>{d.nozzle_addres}</td>
                <td>{formatCentilitres(d.shift_volume)} {t('common.liters')}</td>
                <td>{formatMoney(d.shift_amount)} {t('currency.sum')}</td>
                <td>{formatCentilitres(d.total_volume)}</td>
                <td>{formatMoney(d.total_amount)}</td>
                <td>{formatCentilitres(d.calc_volume)}</td>
                <td>{formatMoney(d.calc_amount)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}

function ReadingsBlock({ title, caption, rows, testId }: { title: string; caption: string; rows: ShiftData[] | null | undefined; testId: string }) {
  const { t } = useTranslation();
  return (
    <section className="kv-shift-block" data-testid={testId}>
      <h3>{title}</h3>
      <p className="kv-muted">{caption}</p>
      {rows && rows.length > 0 ? <TankReadings rows={rows} /> : <p className="kv-muted">{t('shift.no_data_available')}</p>}
    </section>
  );
}

/** The shift's PDF, Word and Excel files and its printed page. */
function ExportBar({ shift }: { shift: ShiftEntity }) {
  const run = useExportRun();
  return (
    <div className="kv-shift-export" data-testid="shift-export">
      <ExportPrintPair
        formats={['pdf', 'docx', 'xlsx']}
        loading={run.busy}
        onExport={(format) => void run.run(() => exportShift(shift, format))}
        onPrint={() => void run.print(() => printShift(shift))}
      />
    </div>
  );
}

export function ShiftDetails({ shift, onClose }: { shift: ShiftEntity | null; onClose: () => void }) {
  const { t } = useTranslation();
  if (!shift) return null;
  const closed = Boolean(shift.d_close);
  return (
    <Dialog visible onHide={onClose} modal maximized header={`${t('shift.shift_details')} ${shiftNo(shift.id)}`} className="kv-shift-dialog">
      <ExportBar shift={shift} />
      <section className="kv-shift-facts">
        <Fact label={t('shift.user_open')} value={personOf(shift.user_open)} testId="shift-opener" />
        <Fact label={t('shift.d_open')} value={formatListDate(shift.d_open)} />
        <Fact label={t('shift.status')} value={t(closed ? 'shift.status_closed' : 'shift.status_open')} testId="shift-status" />
        <Fact label={t('shift.user_close')} value={closed ? personOf(shift.user_close) : '—'} testId="shift-closer" />
        <Fact label={t('shift.d_close')} value={formatListDate(shift.d_close)} />
        <Fact label={t('shift.duration')} value={closed ? formatDuration(shift.d_open, shift.d_close) : t('shift.ongoing')} testId="shift-duration" />
      </section>
      <MoneySummary shift={shift} />
      <ReadingsBlock title={t('shift.opening_data')} caption={t('shift.tank_readings_at_opening')} rows={shift.data_open} testId="shift-opening" />
      {closed && <ReadingsBlock title={t('shift.closing_data')} caption={t('shift.tank_readings_at_closing')} rows={shift.data_close} testId="shift-closing" />}
      <div className="kv-form-buttons">
        <Button type="button" label={t('control.close')} onClick={onClose} />
      </div>
    </Dialog>
  );
}
