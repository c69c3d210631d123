// A charge point's card on the charge points screen: its state, its connectors with their live
// readings, the live totals of its charges and its last heartbeat; and a connector's status badge.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CsmsChargePoint, CsmsConnector } from '@/api/records';
import { chargingTotals, formatEnergy, formatPower, pointDisplayStatus, realConnectors } from '@/features/ev/chargePointModel';
import { meterOf, type MeterValue } from '@/features/ev/csmsStationsStore';
import { formatDateTime } from '@/lib/format';

export function ConnectorStatusBadge({ status, errorCode }: { status: string; errorCode?: string | null }) {
  const { t } = useTranslation();
  const key = `ev_stations.connector_${status}`;
  const label = t(key) === key ? status : t(key);
  return (
    <span className="kv-badge" data-status={status}>
      {label}
      {errorCode && errorCode !== 'NoError' ? ` (${errorCode})` : ''}
    </span>
  );
}

export function StationCard({
  point, meters, onOpen, onDelete,
}: { point: CsmsChargePoint; meters: Record<string, MeterValue>; onOpen: () => void; onDelete: () => void }) {
  const { t } = useTranslation();
  const status = pointDisplayStatus(point);
  const connectors = realConnectors(point);
  const count = (s: string) => connectors.filter((c) => c.status.toLowerCase() === s).length;
  const charging = count('charging');
  const live = (c: CsmsConnector) => (c.status.toLowerCase() === 'charging' ? meterOf(meters, point, c.connector_id) : null);
  const total = chargingTotals(connectors.map(live));
  return (
    <div
      className="kv-card kv-clickable"
      style={{ opacity: point.is_online ? 1 : 0.6 }}
      data-testid="ev-station-card"
      data-identity={point.identity}
      data-online={point.is_online}
      onClick={onOpen}
      onKeyDown={(e) => e.key === 'Enter' && onOpen()}
      role="button"
      tabIndex={0}
    >
      <div className="kv-card-head">
        <strong>{point.identity}</strong>
        <span className="kv-muted">
          {point.vendor ?? ''}
          {point.model ? ` • ${point.model}` : ''}
        </span>
        <span className="kv-badge" data-testid="ev-station-status">
          {t(`ev_stations.status_${status}`)}
        </span>
        <Button
          type="button"
          icon="pi pi-trash"
          text
          severity="danger"
          aria-label={t('ev_stations.delete')}
          data-testid="ev-station-delete"
          onClick={(e) => {
            e.stopPropagation();
            onDelete();
          }}
        />
      </div>
      <div className="kv-muted">
        {t('ev_stations.available_count', { count: count('available') })}
        {charging > 0 && ` · ${t('ev_stations.charging_connectors', { count: charging })}`}
        {count('faulted') > 0 && ` · ${t('ev_stations.faulted_count', { count: count('faulted') })}`}
      </div>
      {connectors.map((c) => {
        const m = live(c);
        return (
          <div key={c.id} className="kv-card-field" data-testid="ev-station-connector" data-connector={c.connector_id}>
            {t('ev_stations.connector', { id: c.connector_id })}
            {m && (
              <span data-testid="ev-connector-live">
                {' '}
                {formatPower(m.power_w)}
                {typeof m.soc === 'number' && ` · ${Math.round(m.soc)}%`}
              </span>
            )}{' '}
            <ConnectorStatusBadge status={c.status} errorCode={c.error_code} />
          </div>
        );
      })}
      {charging > 0 && (
        <div data-testid="ev-station-live">
          ⚡ {formatPower(total.power_w)} · 🔋 {formatEnergy(total.energy_wh)}
        </div>
      )}
      <div className="kv-muted">
        {charging > 0 ? t('ev_stations.charging_connectors', { count: charging }) : t('ev_stations.no_sessions')} ·{' '}
        {t('ev_stations.heartbeat')}: {formatDateTime(point.last_heartbeat)}
      </div>
    </div>
  );
}
