// The tank monitoring board.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TankEntity } from '@/api/records';
import { toneClass } from '@/components/tone';
import { useTankStore } from '@/features/equipment/stores';
import { isVirtualSource, tankLevel } from '@/features/equipment/tankLevel';
import '@/features/equipment/equipment.css';
import { formatNumber, formatTime } from '@/lib/format';
import { usePoll } from '@/lib/poll';


const whole = (n: number) => formatNumber(Math.round(n));

function TankCard({ tank }: { tank: TankEntity }) {
  const { t } = useTranslation();
  if (isVirtualSource(tank)) {
    return (
      <div className="kv-card kv-tank-card" data-testid="tank-card">
        <div className="kv-card-head">
          <strong>⚡ {tank.name}</strong>
          <span className={toneClass('green')}>{t('tank.grid')}</span>
        </div>
        <div>{tank.product?.name ?? t('tank.not_assigned')}</div>
        <div className="kv-tank-percent">∞ {t('tank.unlimited')}</div>
        <span className={toneClass('blue')}>{t('tank.virtual')}</span>
      </div>
    );
  }
  const level = tankLevel(tank);
  const litres = t('tank.litres');
  const noData = t('tank.no_data');
  const pill =
    level.warning !== null
      ? { text: t(`tank.${level.warning}`), title: t(`tank.${level.warning}_hint`) }
      : { text: t(`tank.capacity_status.${level.status ?? 'low'}`), title: undefined };
  const footer = [
    tank.protocol,
    tank.port_name ? (tank.port_speed ? `${tank.port_name} · ${tank.port_speed}` : tank.port_name) : null,
    tank.server_address ? (tank.server_port ? `${tank.server_address}:${tank.server_port}` : tank.server_address) : null,
    tank.address !== null && tank.address !== undefined ? `ID ${tank.address}` : null,
  ].filter(Boolean);
  return (
    <div className="kv-card kv-tank-card" data-testid="tank-card">
      <div className="kv-card-head">
        <strong>{tank.name}</strong>
        <span className={toneClass(level.tone)} title={pill.title}>
          {pill.text}
        </span>
      </div>
      <div>{tank.product?.name ?? t('tank.not_assigned')}</div>
      <div className="kv-tank-gauge" style={{ width: 80, height: 144 }} aria-hidden="true" data-testid="tank-gauge">
        <div
          className={`kv-tank-fill kv-tank-fill-${level.tone}`}
          data-testid="tank-fill"
          style={{ height: level.percent ? `max(4px, ${Math.min(100, level.percent)}%)` : 0 }}
        />
        {[25, 50, 75].map((p) => (
          <div key={p} className="kv-tank-tick" data-testid="tank-tick" style={{ bottom: `${p}%` }} />
        ))}
        {level.computedPercent !== null && (
          <div className="kv-tank-computed" style={{ bottom: `${Math.min(100, level.computedPercent)}%` }} title={t('tank.computed_level')} />
        )}
      </div>
      <div className="kv-tank-percent">{level.percent === null ? '—' : `${level.percent}%`}</div>
      <div>
        {whole(level.shown)}
        {level.capacity > 0 ? ` / ${whole(level.capacity)}` : ''} {litres}
      </div>
      <div className="kv-card-field">
        <span>{t('tank.sensor')}</span>
        <span>{level.sensor > 0 ? `${whole(level.sensor)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.computed')}</span>
        <span>{level.computed > 0 ? `${whole(level.computed)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.capacity')}</span>
        <span>{level.capacity > 0 ? `${whole(level.capacity)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.free')}</span>
        <span>{level.free === null ? '—' : `${whole(level.free)} ${litres}`}</span>
      </div>
      {level.mismatch !== null && (
        <div className={toneClass('amber')}>
          <strong>{t('tank.mismatch')}</strong>{' '}
          {t('tank.mismatch_detail', {
            sensorLevel: whole(level.sensor),
            productLevel: whole(level.computed),
            difference: whole(level.mismatch),
          })}
        </div>
      )}
      {footer.length > 0 && <small>{footer.join(' · ')}</small>}
    </div>
  );
}

export function TankMonitoringPage() {
  const { t } = useTranslation();
  const tanks = useTankStore((s) => s.items);
  const loading = useTankStore((s) => s.loading);
  const [auto, setAuto] = useState(false);
  const [updated, setUpdated] = useState<Date | null>(null);
  const load = useCallback(
    () =>
      useTankStore
        .getState()
        .load()
        .then(() => setUpdated(new Date()))
        .catch((e: unknown) => console.error(e)),
    [],
  );
  useEffect(() => void load(), [load]);
  usePoll(load, 30_000, { enabled: auto, immediate: false });
  return (
    <div className="kv-page">
      <div className="kv-page-header">
        <div>
          <h1 className="kv-page-title">{t('menu.main.tanks')}</h1>
          <div>
            {t('tank.monitoring')} – {tanks.length}
          </div>
        </div>
        <div className="kv-page-tools">
          <label>
            <input type="checkbox" checked={auto} onChange={(e) => setAuto(e.target.checked)} /> {t('tank.auto_refresh')}
          </label>
          {updated && (
            <span>
              {t('tank.last_update')}: {formatTime(updated, true)}
            </span>
          )}
          <button type="button" className="p-button p-button-outlined" onClick={() => void load()} disabled={loading}>
            {loading ? t('control.loading') : t('tank.refresh')}
          </button>
        </div>
      </div>
      {tanks.length === 0 ? (
        <div className="kv-empty">
          <strong>{t('tank.not_found')}</strong>
          <p>{t('tank.not_found_hint')}</p>
        </div>
      ) : (
        <div className="kv-tank-grid">
          {tanks.map((tank) => (
            <TankCard key={tank.id ?? tank.name} tank={tank} />
          ))}
        </div>
      )}
    </div>
  );
}
