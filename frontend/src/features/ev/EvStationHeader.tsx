// The head of a charge point's screen: back to the list, its identity with the online flag, vendor
// and model, reload, and the start of a charge on any free connector.
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CsmsChargePoint } from '@/api/records';
import { canStartFromHeader } from '@/features/ev/evRemoteStart';

export function EvStationHeader({
  point,
  running,
  onBack,
  onReload,
  onStart,
}: {
  point: CsmsChargePoint;
  running: boolean;
  onBack: () => void;
  onReload: () => void;
  onStart: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="kv-page-tools">
      <Button type="button" icon="pi pi-arrow-left" text aria-label={t('ev_stations.back')} onClick={onBack} />
      <i
        className={point.is_online ? 'pi pi-wifi kv-tone-success' : 'pi pi-ban kv-tone-danger'}
        aria-label={point.is_online ? t('ev_stations.status_online') : t('ev_stations.status_offline')}
      />
      <h2 data-testid="ev-station-identity">{point.identity}</h2>
      <span className="kv-muted">
        {point.vendor ?? ''}
        {point.model ? ` — ${point.model}` : ''}
      </span>
      <Button type="button" icon="pi pi-refresh" label={t('ev_stations.refresh')} onClick={onReload} />
      <Button
        type="button"
        icon="pi pi-play"
        label={t('ev_stations.start')}
        disabled={!canStartFromHeader(point, running)}
        data-testid="ev-station-start"
        onClick={onStart}
      />
    </div>
  );
}
