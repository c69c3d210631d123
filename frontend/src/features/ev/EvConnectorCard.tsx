// One connector of a charge point's screen: its status badge and status line, the live readings
// while it charges, its price, the start of a charge, unlocking and availability.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CsmsChargePoint, CsmsConnector } from '@/api/records';
import { ConnectorStatusBadge } from '@/features/ev/EvStationsPage';
import { csmsStationsApi, formatEnergy, formatPower, fromHundredths } from '@/features/ev/csmsStationsApi';
import { meterOf, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { canStartOnConnector } from '@/features/ev/evRemoteStart';

/** The line under a connector's head for its status, with the sign before it (none for the others). */
const STATUS_LINES: Record<string, { sign: string; key: string; tone: string }> = {
  available: { sign: '✓ ', key: 'ready', tone: 'kv-tone-success' },
  preparing: { sign: '⏳ ', key: 'line_preparing', tone: 'kv-tone-warning' },
  finishing: { sign: '⏳ ', key: 'line_finishing', tone: 'kv-tone-warning' },
  unavailable: { sign: '', key: 'line_unavailable', tone: 'kv-muted' },
  faulted: { sign: '⚠ ', key: 'line_faulted', tone: 'kv-tone-danger' },
};

/** Charging and both suspended states hold a running session: its readings are shown. */
const inSession = (status: string) => ['charging', 'suspendedev', 'suspendedevse'].includes(status.toLowerCase());

export function EvConnectorCard({
  point,
  connector,
  busy,
  onStart,
  onChanged,
}: {
  point: CsmsChargePoint;
  connector: CsmsConnector;
  busy: boolean;
  onStart: (connectorId: number) => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const status = connector.status;
  const meters = useCsmsStationsStore((s) => s.meterValues);
  const live = inSession(status) ? meterOf(meters, point, connector.connector_id) : null;
  const line = STATUS_LINES[status.toLowerCase()];
  const charging = status.toLowerCase() === 'charging';
  const act = async (run: () => Promise<unknown>) => {
    try {
      await run();
    } catch (e) {
      console.error('[EV station] connector command failed:', e);
    }
    onChanged();
  };
  return (
    <div className="kv-card" data-testid="ev-connector-card" data-connector={connector.connector_id} data-status={status}>
      <div className="kv-card-head">
        <strong>
          {charging && <i className="pi pi-bolt" aria-hidden="true" />} {connector.connector_id}
        </strong>
        <span>{t('ev_stations.connector', { id: connector.connector_id })}</span>
        <ConnectorStatusBadge status={status} errorCode={connector.error_code} />
        {canStartOnConnector(point, connector) && (
          <Button
            type="button"
            icon="pi pi-play"
            label={t('ev_stations.start')}
            disabled={busy}
            data-testid="ev-connector-start"
            onClick={() => onStart(connector.connector_id)}
          />
        )}
      </div>
      {point.is_online ? (
        <>
          {live && (
            <div data-testid="ev-connector-live">
              ⚡ {formatPower(live.power_w)} · 🔋 {formatEnergy(live.energy_consumed_wh)}
              {typeof live.soc === 'number' && ` · ${Math.round(live.soc)}%`}
            </div>
          )}
          {line && (
            <div className={line.tone} data-testid="ev-connector-line">
              {line.sign}
              {t(`ev_stations.${line.key}`)}
            </div>
          )}
          {(connector.price_per_kwh ?? 0) > 0 && (
            <div>
              {fromHundredths(connector.price_per_kwh)} {connector.currency ?? 'UZS'}/{t('ev_stations.per_kwh')}
            </div>
          )}
          {connector.error_code && connector.error_code !== 'NoError' && (
            <div className="kv-tone-danger" data-testid="ev-connector-error">
              {connector.error_code}
              {connector.error_info ? ` — ${connector.error_info}` : ''}
            </div>
          )}
          <div className="kv-form-buttons">
            {!charging && (
              <Button
                type="button"
                outlined
                label={t('ev_stations.unlock')}
                data-testid="ev-connector-unlock"
                onClick={() => void act(() => csmsStationsApi.unlockConnector(point.identity, connector.connector_id))}
              />
            )}
            {(status === 'Available' || status === 'Unavailable') && (
              <Button
                type="button"
                outlined
                label={status === 'Available' ? t('ev_stations.make_unavailable') : t('ev_stations.make_available')}
                data-testid="ev-connector-availability"
                onClick={() =>
                  void act(() =>
                    csmsStationsApi.changeAvailability(
                      point.identity,
                      connector.connector_id,
                      status === 'Available' ? 'Inoperative' : 'Operative',
                    ),
                  )
                }
              />
            )}
          </div>
        </>
      ) : (
        <div className="kv-muted" data-testid="ev-connector-line">
          {t('ev_stations.station_offline')}
        </div>
      )}
    </div>
  );
}
