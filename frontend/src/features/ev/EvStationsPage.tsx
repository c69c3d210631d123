// The charge points of the charging service: connection and counts, one card per charge point
// (its connectors and state), registering a new one and deleting one (the dispensers linked to
// it are named first; the core unlinks them).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { PageHeader } from '@/components/PageHeader';
import type { CsmsChargePoint } from '@/api/records';
import { pointCounts } from '@/features/ev/chargePointModel';
import { followCsmsEvents, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { StationCard } from '@/features/ev/EvStationCard';
import { AddStationDialog, DeleteStationDialog } from '@/features/ev/EvStationDialogs';
import { paths } from '@/shell/paths';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { usePoll } from '@/lib/poll';

const LIST_REFRESH_MS = 30000;

export function EvStationsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const points = useCsmsStationsStore((s) => s.chargePoints);
  const loading = useCsmsStationsStore((s) => s.loading);
  const error = useCsmsStationsStore((s) => s.error);
  const meters = useCsmsStationsStore((s) => s.meterValues);
  const statusConnected = useCsmsStationsStore((s) => s.connectionStatus.connected);
  const sessionConnected = useCsmsModeStore((s) => s.connected);
  const [checked, setChecked] = useState(false);
  const connected = statusConnected || sessionConnected;
  const [adding, setAdding] = useState(false);
  const [deleting, setDeleting] = useState<CsmsChargePoint | null>(null);
  const reloadDispensers = useDispenserStore((s) => s.loadDispensers);

  const load = useCallback(async () => {
    // The failure is kept in the store and shown below.
    await useCsmsStationsStore.getState().loadChargePoints().catch(() => undefined);
  }, []);

  const refresh = useCallback(async () => {
    await useCsmsStationsStore.getState().refreshStatus();
    setChecked(true);
    await load();
  }, [load]);

  useEffect(() => followCsmsEvents(), []);
  usePoll(load, LIST_REFRESH_MS, { first: refresh });

  const counts = pointCounts(points);
  return (
    <div className="kv-page" data-testid="ev-stations-page">
      <PageHeader title={t('ev_stations.title')} showAddButton={false} showFilters={false} showSearch={false} />
      <p className="kv-muted">{t('ev_stations.subtitle')}</p>
      <div className="kv-page-tools">
        <Button type="button" icon={`pi pi-refresh${loading ? ' pi-spin' : ''}`} label={t('ev_stations.refresh')} onClick={() => void refresh()} data-testid="ev-stations-refresh" />
        {connected && <Button type="button" icon="pi pi-plus" label={t('ev_stations.add')} onClick={() => setAdding(true)} data-testid="ev-stations-add" />}
      </div>
      <div className="kv-grid-4" data-testid="ev-stations-figures">
        <div className="kv-card">
          {t('ev_stations.connection')}: <strong>{connected ? t('ev_stations.connected') : t('ev_stations.disconnected')}</strong>
        </div>
        <div className="kv-card">
          {t('ev_stations.online_count')}: <strong data-testid="ev-online-count">{`${counts.online} / ${points.length}`}</strong>
        </div>
        <div className="kv-card">
          {t('ev_stations.charging_count')}: <strong>{counts.charging}</strong>
        </div>
        <div className="kv-card">
          {t('ev_stations.faults')}: <strong className={counts.faulted > 0 ? 'kv-tone-danger' : undefined}>{counts.faulted}</strong>
        </div>
      </div>
      {error && (
        <div className="kv-warning" data-testid="ev-stations-error">
          {t('ev_stations.load_error')}: {error}
        </div>
      )}
      {checked && !connected && !loading && (
        <div className="kv-empty" data-testid="ev-stations-not-connected">
          <h3>{t('ev_stations.no_connection')}</h3>
          <p>{t('ev_stations.no_connection_hint')}</p>
          <Button type="button" label={t('ev_stations.to_settings')} onClick={() => navigate(paths.settings())} />
        </div>
      )}
      {loading && points.length === 0 && (
        <div className="kv-grid-3">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="kv-card kv-skeleton" />
          ))}
        </div>
      )}
      {connected && !loading && points.length === 0 && !error && (
        <div className="kv-empty">
          <h3>{t('ev_stations.empty')}</h3>
          <p>{t('ev_stations.empty_hint')}</p>
        </div>
      )}
      <div className="kv-grid-3">
        {points.map((p) => (
          <StationCard key={p.id} point={p} meters={meters} onOpen={() => navigate(paths.evStation(p.id))} onDelete={() => setDeleting(p)} />
        ))}
      </div>
      <AddStationDialog open={adding} onClose={() => setAdding(false)} onSaved={() => void load()} />
      <DeleteStationDialog
        point={deleting}
        onClose={() => setDeleting(null)}
        onDeleted={() => {
          void load();
          void reloadDispensers().catch(() => undefined);
        }}
      />
    </div>
  );
}
