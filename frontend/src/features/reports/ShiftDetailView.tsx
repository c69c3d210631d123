// One shift of the shift report: its movement figures, tanks, pumps and charge points, and its
// orders with the goods receipts paid in it for goods received before it opened.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import type { MovementReport, OrderEntity, ShiftData, ShiftDispenserData, ShiftEntity, UserEntity } from '@/api/records';
import { useShiftReportStore } from '@/features/reports/store';
import { useUserStore } from '@/stores/userStore';
import { formatDuration, formatFixed, formatListDate } from '@/lib/format';
import { Figure } from '@/features/reports/ui/ReportFrame';
import { shiftRange } from '@/features/reports/period/periodModel';
import { reportOf } from '@/features/reports/summaryModel';
import { dayTime, money, numberOf, qty2 } from '@/features/reports/reportFormat';

export const shiftNo = (id: string | null | undefined) => `#${(id ?? '').slice(-8)}`;
const opener = (s: ShiftEntity) => s.user_open?.full_name || s.user_open?.username || '—';

export interface ShiftDetail {
  shift: ShiftEntity;
  report: MovementReport;
  count: number;
  orders: OrderEntity[];
  /** Goods receipts paid in the shift for goods received before it opened. */
  paidEarlier: OrderEntity[];
}

export async function loadDetail(shift: ShiftEntity): Promise<ShiftDetail | null> {
  const range = shiftRange(shift);
  const d_move: [string, string] = [range.from, range.to];
  const [movement, receipts] = await Promise.all([
    useShiftReportStore.getState().getMovementReport({ first: 0, rows: 1000, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: { d_move } }).catch((e: unknown) => {
      console.error('[Reports] shift report', e);
      return null;
    }),
    useShiftReportStore.getState().getOrders({ first: 0, rows: 1000, page: 1, sort_field: 'DMove', sort_order: 'Asc', filters: { order_type: 'Income', d_move } }).catch(() => null),
  ]);
  if (!movement) return null;
  const opened = new Date(shift.d_open).getTime();
  const paidEarlier = (receipts?.items ?? []).filter((o) => o.d_received && new Date(o.d_received).getTime() < opened);
  return { shift, report: reportOf(movement.meta), count: movement.count ?? 0, orders: movement.items ?? [], paidEarlier };
}

function userName(id: string | null | undefined, users: readonly UserEntity[], me: UserEntity | null): string | null {
  if (!id) return null;
  const u = users.find((x) => x.id === id) ?? (me?.id === id ? me : null);
  return u ? u.full_name || u.username : null;
}

function OrderNote({ o, shift, earlier, users }: { o: OrderEntity; shift: ShiftEntity; earlier: boolean; users: readonly UserEntity[] }) {
  const { t } = useTranslation();
  const me = useUserStore((s) => s.currentUser);
  if (earlier) return <small className="kv-muted">{t('shift_report.paid_for_income_from', { date: formatListDate(o.d_received) })}</small>;
  if (o.order_type === 'Income' && o.d_move && shift.d_close && new Date(o.d_move) > new Date(shift.d_close)) {
    const user = userName(o.moved_by_user_id, users, me);
    return (
      <small className="kv-muted">
        {user ? t('shift_report.posted_later_by', { date: formatListDate(o.d_move), user }) : t('shift_report.posted_later', { date: formatListDate(o.d_move) })}
      </small>
    );
  }
  return null;
}

function TankRows({ open, close }: { open: ShiftData[]; close: ShiftData[] | null | undefined }) {
  const { t } = useTranslation();
  return (
    <section data-testid="shift-tanks">
      <h3>{t('shift_report.tank_data')}</h3>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table">
          <thead>
            <tr>
              {['number', 'fuel_type', 'volume_open', 'volume_close', 'difference', 'level', 'temperature'].map((k) => (
                <th key={k}>{t(`shift_report.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {open.map((o, i) => {
              const c = close?.[i];
              const diff = c ? numberOf(c.volume_current) - numberOf(o.volume_current) : null;
              return (
                <tr key={`${o.number}-${i}`}>
                  <td>{o.number}</td>
                  <td>{o.gas}</td>
                  <td className="kv-num">{qty2(o.volume_current)}</td>
                  <td className="kv-num">{c ? qty2(c.volume_current) : '—'}</td>
                  <td className={`kv-num${diff !== null && diff < 0 ? ' kv-negative' : ''}`}>{diff === null ? '—' : formatFixed(diff, 2)}</td>
                  <td className="kv-num">{qty2(o.level_current)}</td>
                  <td className="kv-num">{formatFixed(numberOf(o.temperature), 1)}°</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}

const nozzleRows = (data: ShiftData[] | null | undefined): (ShiftDispenserData & { gas: string })[] =>
  (data ?? []).flatMap((tank) => (tank.dispensers_data ?? []).map((d) => ({ ...d, gas: tank.gas })));

function PumpRows({ open }: { open: ShiftData[] }) {
  const { t } = useTranslation();
  const rows = nozzleRows(open).filter((d) => !String(d.nozzle_addres).startsWith('EV-'));
  if (rows.length === 0) return null;
  return (
    <section data-testid="shift-dispensers">
      <h3>{t('shift_report.dispenser_data')}</h3>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table">
          <thead>
            <tr>
              {['dispenser', 'nozzle', 'shift_volume', 'total_volume', 'shift_amount', 'total_amount'].map((k) => (
                <th key={k}>{t(`shift_report.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((d, i) => (
              <tr key={`${d.dispenser_name}-${d.nozzle_addres}-${i}`}>
                <td>{d.dispenser_name}</td>
                <td>{d.nozzle_addres}</td>
                <td className="kv-num">{formatFixed(numberOf(d.shift_volume) / 100, 2)}</td>
                <td className="kv-num">{formatFixed(numberOf(d.total_volume) / 100, 2)}</td>
                <td className="kv-num">{money(d.shift_amount)}</td>
                <td className="kv-num">{money(d.total_amount)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}

function EvRows({ open, close }: { open: ShiftData[]; close: ShiftData[] | null | undefined }) {
  const { t } = useTranslation();
  const rows = nozzleRows(open).filter((d) => String(d.nozzle_addres).startsWith('EV-'));
  if (rows.length === 0) return null;
  const closing = nozzleRows(close);
  return (
    <section data-testid="shift-ev">
      <h3>{t('shift_report.ev_charger_data')}</h3>
      <div className="kv-table-scroll">
        <table className="kv-table kv-report-table">
          <thead>
            <tr>
              <th />
              {['connector', 'product', 'energy_open', 'energy_close', 'energy_shift', 'amount_open', 'amount_close', 'amount_shift'].map((k) => (
                <th key={k}>{t(`shift_report.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((o, i) => {
              const c = closing.find((x) => x.nozzle_addres === o.nozzle_addres && x.dispenser_name === o.dispenser_name);
              const energy = c ? numberOf(c.total_volume) - numberOf(o.total_volume) : null;
              return (
                <tr key={`${o.nozzle_addres}-${i}`}>
                  <td>{o.dispenser_name}</td>
                  <td>{String(o.nozzle_addres).replace('EV-', '#')}</td>
                  <td>{o.gas}</td>
                  <td className="kv-num">{formatFixed(numberOf(o.total_volume), 3)}</td>
                  <td className="kv-num">{c ? formatFixed(numberOf(c.total_volume), 3) : '—'}</td>
                  <td className={`kv-num${energy !== null && energy > 0 ? ' kv-positive-green' : ''}`}>{energy === null ? '—' : formatFixed(energy, 3)}</td>
                  <td className="kv-num">{money(o.total_amount)}</td>
                  <td className="kv-num">{c ? money(c.total_amount) : '—'}</td>
                  <td className="kv-num">{c ? money(numberOf(c.total_amount) - numberOf(o.total_amount)) : '—'}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}

const TYPES = [
  ['income', 'income'],
  ['sale', 'sale'],
  ['sale_dispenser', 'saleDispenser'],
  ['return_provider', 'outcome'],
  ['writeoff', 'writeoff'],
  ['returns', 'returns'],
] as const;

export function ShiftDetailView({ d, users, onBack }: { d: ShiftDetail; users: readonly UserEntity[]; onBack: () => void }) {
  const { t } = useTranslation();
  const { shift, report } = d;
  const minutesEnd = shift.d_close ?? new Date().toISOString();
  const orders = [...d.orders.map((o) => ({ o, earlier: false })), ...d.paidEarlier.map((o) => ({ o, earlier: true }))];
  return (
    <section className="kv-shift-report" data-testid="shift-report-detail">
      <Button type="button" size="small" text icon="pi pi-arrow-left" label={t('report.back')} onClick={onBack} />
      <h2>
        {t('shift_report.detail_title')} {shiftNo(shift.id)}{' '}
        <span className={`kv-badge ${shift.d_close ? 'kv-badge-bad' : 'kv-badge-ok'}`}>{t(shift.d_close ? 'shift_report.closed' : 'shift_report.open')}</span>
      </h2>
      <div className="kv-cards">
        <Figure label={t('shift_report.operator')} value={opener(shift)} />
        <Figure label={t('shift_report.opened_at')} value={formatListDate(shift.d_open)} />
        <Figure label={t('shift_report.closed_at')} value={shift.d_close ? formatListDate(shift.d_close) : '—'} />
        <Figure label={t('shift_report.duration')} value={formatDuration(shift.d_open, minutesEnd)} />
      </div>
      <div className="kv-cards" data-testid="shift-money">
        <Figure testId="shift-income" label={t('shift_report.total_incoming')} value={money(report.totalIncoming)} hint={`${t('shift_report.orders_count')}: ${d.count}`} tone="ok" />
        <Figure testId="shift-outgoing" label={t('shift_report.total_outgoing')} value={money(report.totalOutgoing)} tone="bad" />
        <Figure testId="shift-net" label={t('shift_report.net_flow')} value={money(report.totalSum)} tone={report.totalSum >= 0 ? 'ok' : 'bad'} />
      </div>
      <h3>{t('shift_report.breakdown_by_type')}</h3>
      <div className="kv-cards" data-testid="shift-breakdown">
        {TYPES.map(([label, key]) => (
          <Figure
            key={key}
            testId={`shift-type-${key}`}
            label={t(`shift_report.type.${label}`)}
            value={money(report.totalsByType[`${key}Sum`])}
            hint={`${t('shift_report.tax')}: ${money(report.totalsByType[`${key}Tax`])}`}
          />
        ))}
      </div>
      {shift.data_open?.length > 0 && (
        <>
          <TankRows open={shift.data_open} close={shift.data_close} />
          <PumpRows open={shift.data_open} />
          <EvRows open={shift.data_open} close={shift.data_close} />
        </>
      )}
      {orders.length > 0 && (
        <section data-testid="shift-orders">
          <h3>
            {t('shift_report.orders_list')} ({orders.length})
          </h3>
          <div className="kv-table-scroll">
            <table className="kv-table kv-report-table">
              <thead>
                <tr>
                  {['id', 'type', 'client', 'summ', 'tax', 'd_move'].map((k) => (
                    <th key={k}>{t(`shift_report.order_${k}`)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {orders.map(({ o, earlier }) => (
                  <tr key={`${o.id}-${earlier ? 'e' : 'o'}`} className={earlier ? 'kv-muted' : undefined}>
                    <td>{(o.id ?? '').slice(-6)}</td>
                    <td>{t(`order.type.${o.order_type.toLowerCase()}`)}</td>
                    <td>{o.client?.name ?? '—'}</td>
                    <td className="kv-num">{money(o.summ)}</td>
                    <td className="kv-num">{money(o.tax)}</td>
                    <td>
                      {dayTime(earlier ? o.d_move : (o.d_received ?? o.d_move))}
                      <OrderNote o={o} shift={shift} earlier={earlier} users={users} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </section>
      )}
    </section>
  );
}
