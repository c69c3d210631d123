// The EV charger card of the home screen: one charge point of the charging service, its
// connectors as the dispenser's nozzles. The operator picks a connector and one limit (energy,
// amount or target state of charge), starts and stops the session, and follows power, energy,
// cost, battery level, progress and the time left; an ended session leads to its order. A charge
// the core holds because the service's figure could not be true is shown held, in words, until it
// is settled: no live figures, no stop.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { DispenserEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { translate } from '@/i18n';
import { formatFixed, formatMoney, formatNumber } from '@/lib/format';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { findChargePoint, meterOf, useCsmsStationsStore } from '@/features/ev/csmsStationsStore';
import { openDispenserHistory } from '@/features/sales/DispenserHistorySheet';
import { useEvChargeStore } from '@/features/sales/pumpStore';
import { activeOrderOf, latestSalePrice } from '@/features/sales/salesModel';
import { evHeldWords, heldChargeOf, mayCloseHeld, useEvHeldStore } from '@/features/sales/evHeld';
import { useUserStore } from '@/stores/userStore';
import { etaText, evFailureText, evFigures, presetOf, socTarget, withLimit, type EvLimits } from '@/features/sales/evCardModel';

const NO_LIMITS: EvLimits = { energy: 0, amount: 0, soc: 0 };

const statusText = (status: string) => {
  const key = `csms.status_${status.toLowerCase()}`;
  const text = translate(key);
  return text === key ? status : text;
};

function BatteryRing({ soc, glow }: { soc: number; glow: boolean }) {
  const r = 34;
  const c = 2 * Math.PI * r;
  const colour = soc >= 80 ? '#22c55e' : soc >= 50 ? '#84cc16' : soc >= 20 ? '#eab308' : '#ef4444';
  return (
    <svg width={80} height={80} viewBox="0 0 80 80" className={glow ? 'kv-ev-ring kv-ev-glow' : 'kv-ev-ring'} data-testid="ev-soc">
      <circle cx={40} cy={40} r={r} fill="none" stroke="#e5e7eb" strokeWidth={6} />
      <circle cx={40} cy={40} r={r} fill="none" stroke={colour} strokeWidth={6} strokeDasharray={`${(soc / 100) * c} ${c}`} transform="rotate(-90 40 40)" />
      <text x={40} y={40} textAnchor="middle" fontSize={16}>{`${Math.round(soc)}%`}</text>
      <text x={40} y={56} textAnchor="middle" fontSize={10}>SoC</text>
    </svg>
  );
}

export function EvChargerCard({ dispenser: d }: { dispenser: DispenserEntity }) {
  const { t } = useTranslation();
  const enabled = useDeviceConfigStore((s) => Boolean(s.deviceConfig?.csms_enabled));
  const point = useCsmsStationsStore((s) => findChargePoint(s.chargePoints, d.csms_charge_point_id));
  const meters = useCsmsStationsStore((s) => s.meterValues);
  const activeOrders = useOrderStore((s) => s.activeOrders);
  const heldCharges = useEvHeldStore((s) => s.held);
  const roles = useUserStore((s) => s.currentUser?.roles);
  const [nozzleId, setNozzleId] = useState<string>(d.nozzles[0]?.id ?? '');
  const [limits, setLimits] = useState<EvLimits>(NO_LIMITS);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const nozzle = d.nozzles.find((n) => n.id === nozzleId) ?? null;
  const connector = point?.connectors.find((c) => c.connector_id === nozzle?.csms_connector_id) ?? null;
  const online = enabled && Boolean(point?.is_online);
  const active = useMemo(() => activeOrderOf(activeOrders, d), [activeOrders, d]);
  const fo = active?.fo ?? null;
  const held = heldChargeOf(heldCharges, fo);
  const sessionOpen = Boolean(fo && fo.csms_transaction_id !== null && fo.csms_transaction_id !== undefined && !fo.d_move);
  const charging = !held && (connector?.status === 'Charging' || sessionOpen);
  // A sale whose session the service has not begun yet: the operator may still end it.
  const pending = !held && Boolean(fo && !fo.d_move && (fo.csms_transaction_id === null || fo.csms_transaction_id === undefined));
  const completed = Boolean(fo?.d_move);
  const price = latestSalePrice(nozzle?.tank?.product?.prices) || Number(nozzle?.tank?.product?.sale_price ?? 0) || 0;
  const meter = point ? meterOf(meters, point, nozzle?.csms_connector_id) : null;
  const f = evFigures(fo, meter, price);
  const tone = !enabled ? 'disabled' : held ? 'held' : !online ? 'offline' : charging ? 'charging' : completed ? 'completed' : 'idle';
  const heldWords = held ? evHeldWords(held, mayCloseHeld(roles)) : null;

  const fail = (e: unknown) => {
    const text = translate(evFailureText(e instanceof Error ? e.message : typeof e === 'string' ? e : ''));
    setError(text);
    showErrorToast(text);
  };
  const start = async () => {
    const preset = presetOf(limits);
    setBusy(true);
    setError(null);
    console.info(`[EV] Starting charge on dispenser ${d.id ?? ''}`, nozzleId, preset.preset_type, preset.preset_value);
    try {
      await useEvChargeStore.getState().startCharging({ dispenser_id: d.id ?? '', nozzle_id: nozzleId, ...preset, id_tag: null });
      setLimits(NO_LIMITS);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };
  const stop = async () => {
    setBusy(true);
    setError(null);
    try {
      await useEvChargeStore.getState().stopCharging(d.id ?? '');
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };
  const openOrder = () => useOrderStore.getState().openOrdersSheet(active?.order.id ?? null);
  const limitInput = (which: keyof EvLimits, label: string, suffix: string) => (
    <label className="kv-ev-limit">
      <span>{label}</span>
      <input
        type="number"
        min={0}
        max={which === 'soc' ? 100 : undefined}
        value={limits[which] || ''}
        placeholder="0"
        aria-label={label}
        onChange={(e) => setLimits(withLimit(limits, which, Number(e.target.value)))}
      />
      <small>{suffix}</small>
    </label>
  );
  const eta = f.minutesLeft === null ? null : etaText(f.minutesLeft);
  const priceLine = price > 0 && (
    <p className="kv-ev-price">
      {t('csms.price_per_kwh')}: {formatMoney(price, 2)} {t('currency.sum')}/{t('ev.kwh')}
    </p>
  );
  const progressDetail = (() => {
    if (!fo) return '';
    if (fo.preset_type === 'Soc') return `${Math.round(f.soc ?? 0)}% / ${formatNumber(socTarget(fo))}%`;
    if (fo.preset_type === 'Amount') return `${formatMoney(f.cost)} / ${formatMoney(fo.preset_amount)} ${t('currency.sum')}`;
    return `${formatFixed(f.energyKwh, 2)} / ${formatFixed(fo.preset_volume, 2)} ${t('ev.kwh')}`;
  })();

  return (
    <article className={`kv-pump kv-ev kv-ev-${tone}`} data-testid={`ev-${d.name}`} data-ev={tone} aria-label={d.name}>
      <header className="kv-pump-top kv-ev-head">
        <strong className="kv-pump-name">{d.name}</strong>
        {(point?.vendor || point?.model) && <small>{[point.vendor, point.model].filter(Boolean).join(' • ')}</small>}
        {connector && (
          <span className="kv-badge" data-testid="ev-connector-status">
            {connector.status === 'Charging' && <span className="kv-dot" />} {statusText(connector.status)}
          </span>
        )}
        <span className="kv-badge" data-testid="ev-service">
          {enabled ? t(online ? 'csms.online' : 'csms.offline') : t('csms.disabled')}
        </span>
        <select aria-label={t('csms.select_connector')} value={nozzleId} onChange={(e) => setNozzleId(e.target.value)}>
          {d.nozzles.map((n) => {
            const state = point?.connectors.find((c) => c.connector_id === n.csms_connector_id)?.status;
            return (
              <option key={n.id} value={n.id ?? ''}>
                {`${n.connector_type || t('csms.connector')}${(n.csms_connector_id !== null && n.csms_connector_id !== undefined) ? ` #${n.csms_connector_id}` : ''}`}
                {n.max_power_kw ? ` • ${formatNumber(n.max_power_kw, { maxFraction: 1 })} ${t('ev.kw')}` : ''}
                {state ? ` (${statusText(state)})` : ''}
              </option>
            );
          })}
        </select>
      </header>
      <div className="kv-ev-body">
        {!enabled ? (
          <p>
            <strong>{t('csms.mode_disabled')}</strong> {t('csms.enable_in_settings')}
          </p>
        ) : heldWords ? (
          <div className="kv-ev-held-words" role="status" data-testid="ev-held">
            <strong>⚠ {heldWords.title}</strong>
            {heldWords.why.map((w) => (
              <p key={w} data-testid="ev-held-why">
                {w}
              </p>
            ))}
            <p data-testid="ev-held-checked">
              {heldWords.unpaid}. {heldWords.checked}
            </p>
            <p data-testid="ev-held-todo">{heldWords.todo}</p>
          </div>
        ) : charging ? (
          <>
            <div className="kv-ev-tiles" data-testid="ev-live">
              <div>
                <small>{t('csms.charging_cost')}</small> <b data-testid="ev-cost">{formatMoney(f.cost)}</b> {t('currency.sum')}
              </div>
              <div>
                <small>{t('csms.energy')}</small> <b data-testid="ev-energy">{formatFixed(f.energyKwh, 2)}</b> {t('ev.kwh')}
              </div>
              <div>
                <small>{t('csms.power')}</small> <b data-testid="ev-power">{formatFixed(f.powerKw, 1)}</b> {t('ev.kw')}
              </div>
              {eta && (
                <div>
                  <small>{t('csms.eta')}</small> <b data-testid="ev-eta">{(eta.approx ? '~' : '') + t(eta.key, eta.values)}</b>
                </div>
              )}
            </div>
            {f.soc !== null && <BatteryRing soc={f.soc} glow={connector?.status === 'Charging'} />}
            {fo && (fo.preset_volume > 0 || fo.preset_amount > 0 || socTarget(fo) > 0) && (
              <div className="kv-ev-progress">
                <small>{t('csms.preset_progress')}</small> <progress max={100} value={f.progress} data-testid="ev-progress" /> {progressDetail}
              </div>
            )}
            {priceLine}
          </>
        ) : completed ? (
          <>
            <strong data-testid="ev-completed">{t('csms.charging_completed')}</strong>
            {fo && fo.soc_percent !== null && fo.soc_percent !== undefined && <BatteryRing soc={fo.soc_percent} glow={false} />}
            <p>
              <b data-testid="ev-final-cost">{formatMoney(fo?.amount ?? active?.order.summ ?? 0)}</b> {t('currency.sum')} ·{' '}
              <b>{formatFixed(fo?.energy_kwh ?? fo?.volume ?? 0, 2)}</b> {t('ev.kwh')}
            </p>
            <button type="button" onClick={openOrder}>
              {t('csms.go_to_order')}
            </button>
          </>
        ) : (
          <>
            {limitInput('energy', t('csms.energy'), t('ev.kwh'))}
            {limitInput('amount', t('control.amount'), t('currency.sum'))}
            {limitInput('soc', t('csms.target_soc'), '%')}
            {priceLine}
          </>
        )}
        {error && (
          <p className="kv-ev-error" role="alert">
            {error}
          </p>
        )}
      </div>
      {enabled && (
        <footer className="kv-ev-actions">
          {active && (
            <button type="button" onClick={openOrder}>
              <span className="kv-dot" /> {t('control.view_active_order')}
            </button>
          )}
          {(charging || pending) && (
            <button type="button" className="kv-ev-stop" disabled={busy || !online} onClick={() => void stop()} data-testid="ev-stop">
              {t('csms.stop_charging')}
            </button>
          )}
          {!held && !charging && !completed && !pending && (
            <button
              type="button"
              className="kv-ev-start"
              disabled={busy || !online || !nozzleId || Boolean(active) || connector?.status === 'Faulted'}
              onClick={() => void start()}
              data-testid="ev-start"
            >
              {t('csms.start_charging')}
            </button>
          )}
          <button type="button" onClick={() => d.id && openDispenserHistory(d.id)}>
            {t('control.order_history')}
          </button>
        </footer>
      )}
    </article>
  );
}
