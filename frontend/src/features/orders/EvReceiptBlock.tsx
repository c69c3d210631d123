// The EV charging block of a receipt, as the printed receipt carries it: start and end of the
// session, its length, battery levels, energy, power while still charging, and the charging
// service's transaction number. A row whose value is missing is left out.
import { useTranslation } from 'react-i18next';
import type { FuelingOrderEntity, OrderEntity } from '@/api/records';
import { formatDuration, formatFixed, formatListDate } from '@/lib/format';
import { translate } from '@/i18n';

const known = (v: number | null | undefined): v is number => v !== null && v !== undefined;

/** The fuelling record of the order's first charging line, or null for an order without one. */
export function evCharging(order: OrderEntity): FuelingOrderEntity | null {
  for (const line of order.items) {
    const f = line.fueling_order;
    if (f && (known(f.energy_kwh) || known(f.csms_transaction_id))) return f;
  }
  return null;
}

/** The block's rows: a caption key and the value shown after it. */
export function evReceiptRows(f: FuelingOrderEntity): Array<[string, string]> {
  const rows: Array<[string, string]> = [['ev.start', formatListDate(f.d_created)]];
  if (f.d_move) {
    rows.push(['ev.end', formatListDate(f.d_move)]);
    rows.push(['ev.duration', formatDuration(f.d_created, f.d_move)]);
  }
  if (known(f.soc_start) && known(f.soc_percent)) rows.push(['ev.battery', `${f.soc_start}% → ${f.soc_percent}%`]);
  else if (known(f.soc_percent)) rows.push(['ev.battery', `${f.soc_percent}%`]);
  else if (known(f.soc_start)) rows.push(['ev.battery', translate('ev.soc_start_only', { soc: f.soc_start })]);
  if (known(f.preset_soc)) rows.push(['ev.target_soc', `${f.preset_soc}%`]);
  if (known(f.energy_kwh)) rows.push(['ev.energy', `${formatFixed(f.energy_kwh, 2)} ${translate('ev.kwh')}`]);
  if (!f.d_move && known(f.power_kw) && f.power_kw > 0) rows.push(['ev.power', `${formatFixed(f.power_kw, 1)} ${translate('ev.kw')}`]);
  if (known(f.csms_transaction_id)) rows.push(['ev.transaction', `#${f.csms_transaction_id}`]);
  return rows;
}

export function EvReceiptBlock({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const charging = evCharging(order);
  if (!charging) return null;
  return (
    <div className="kv-ev-block" data-testid="ev-block">
      <p>
        <strong>⚡ {t('ev.charging_title')}</strong>
      </p>
      {evReceiptRows(charging).map(([key, value]) => (
        <p key={key}>
          {t(key)}: {value}
        </p>
      ))}
    </div>
  );
}
