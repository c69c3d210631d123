// The charge points of the charging service: connection and counts, one card per charge point
// (its connectors and state), registering a new one and deleting one (the dispensers linked to
// it are named first; the core unlinks them).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { PageHeader } from '@/components/PageHeader';
import type { CsmsChargePoint, CsmsConnector, LinkedDispenserDTO } from '@/api/records';
import { chargingTotals, formatEnergy, formatPower, pointCounts, pointDisplayStatus, realConnectors } from '@/features/ev/chargePointModel';
import { useStationListStore } from '@/features/ev/stores';
import { followCsmsEvents, meterOf, useCsmsStationsStore, type MeterValue } from '@/features/ev/csmsStationsStore';
import { paths } from '@/shell/paths';
import { useCsmsModeStore } from '@/stores/csmsModeStore';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';

const LIST_REFRESH_MS = 30000;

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

function AddStationDialog({ open, onClose, onSaved }: { open: boolean; onClose: () => void; onSaved: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState({ id: '', vendor: '', model: '', serial: '', connectors: '1' });
  const [saving, setSaving] = useState(false);
  const put = (name: keyof typeof form) => (e: React.ChangeEvent<HTMLInputElement>) => setForm({ ...form, [name]: e.target.value });
  const orNull = (text: string) => (text.trim() === '' ? null : text.trim());
  const save = async () => {
    const count = Number.parseInt(form.connectors, 10);
    setSaving(true);
    try {
      await useStationListStore.getState().create({
        id: form.id.trim(),
        vendor: orNull(form.vendor),
        model: orNull(form.model),
        serialNumber: orNull(form.serial),
        numConnectors: Number.isFinite(count) ? Math.min(10, Math.max(1, count)) : 1,
      });
      setForm({ id: '', vendor: '', model: '', serial: '', connectors: '1' });
      onClose();
      onSaved();
    } catch (e) {
      console.error('[EV stations] create failed:', e);
      showErrorToast(failureText(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible={open} onHide={onClose} header={t('ev_stations.add_title')} modal data-testid="ev-add-dialog">
      <p className="kv-muted">{t('ev_stations.add_hint')}</p>
      <label className="kv-field">
        {t('ev_stations.field_id')}
        <InputText value={form.id} onChange={put('id')} placeholder="CP001" data-testid="ev-add-id" />
      </label>
      {(['vendor', 'model', 'serial'] as const).map((name) => (
        <label className="kv-field" key={name}>
          {t(`ev_stations.field_${name}`)}
          <InputText value={form[name]} onChange={put(name)} placeholder={t('ev_stations.optional')} data-testid={`ev-add-${name}`} />
        </label>
      ))}
      <label className="kv-field">
        {t('ev_stations.field_connectors')}
        <InputText type="number" min={1} max={10} value={form.connectors} onChange={put('connectors')} data-testid="ev-add-connectors" />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('ev_stations.cancel')} onClick={onClose} />
        <Button
          type="button"
          label={saving ? t('ev_stations.saving') : t('ev_stations.save')}
          disabled={saving || form.id.trim() === ''}
          onClick={() => void save()}
          data-testid="ev-add-save"
        />
      </div>
    </Dialog>
  );
}

function DeleteStationDialog({ point, onClose, onDeleted }: { point: CsmsChargePoint | null; onClose: () => void; onDeleted: () => void }) {
  const { t } = useTranslation();
  const [linked, setLinked] = useState<LinkedDispenserDTO[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setLinked([]);
    setError(null);
    if (!point) return;
    let live = true;
    useStationListStore
      .getState()
      .linkedDispensers(point.identity)
      .then((list) => live && setLinked(list))
      .catch(() => live && setLinked([]));
    return () => {
      live = false;
    };
  }, [point]);
  if (!point) return null;
  const remove = async () => {
    setBusy(true);
    try {
      await useStationListStore.getState().remove(point.identity);
      showSuccessToast(t('ev_stations.deleted', { id: point.identity }));
      onClose();
      onDeleted();
    } catch (e) {
      const text = failureText(e) || t('ev_stations.delete_failed');
      setError(text);
      showErrorToast(text);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} header={t('ev_stations.delete_title')} modal data-testid="ev-delete-dialog">
      <p>{t('ev_stations.delete_text', { id: point.identity })}</p>
      {linked.length > 0 && (
        <div className="kv-warning" data-testid="ev-delete-linked">
          <p>{t('ev_stations.linked_warning', { count: linked.length })}</p>
          <ul>
            {linked.map((d) => (
              <li key={d.id}>{d.name}</li>
            ))}
          </ul>
          <p>{t('ev_stations.linked_unlink')}</p>
        </div>
      )}
      {error && <p className="kv-field-error">{error}</p>}
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('ev_stations.cancel')} onClick={onClose} />
        <Button
          type="button"
          severity="danger"
          label={busy ? t('ev_stations.deleting') : t('ev_stations.delete')}
          disabled={busy}
          onClick={() => void remove()}
          data-testid="ev-delete-confirm"
        />
      </div>
    </Dialog>
  );
}

function StationCard({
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
        {t('ev_stations.heartbeat')}: {point.last_heartbeat ? new Date(point.last_heartbeat).toLocaleString('ru-RU') : '—'}
      </div>
    </div>
  );
}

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
  useEffect(() => {
    void refresh();
    const timer = window.setInterval(() => void load(), LIST_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [refresh, load]);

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
