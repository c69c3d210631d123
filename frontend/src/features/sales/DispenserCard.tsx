// One fuel dispenser on the home screen: its state, the nozzle choice, the dose entry or the live
// readout of a pour, and the buttons that start, stop, pause, resume, close and pay. Everything
// it shows comes from the dispenser store and the active orders; it only sends commands.
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { DispenserEntity, NozzleEntity, PresetLimits } from '@/api/records';
import { NumericInput } from '@/components/NumericInput';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatFixedRu } from '@/lib/format';
import { can, useCapabilities } from '@/features/dispensers/capabilities';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import {
  fuelingStateName, hasDose, inSettleWindow, isBusy, isStoppable, settleProgress, useDispenserStore,
} from '@/features/dispensers/dispenserStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { watchFullTankClamp } from '@/features/sales/salesEvents';
import { openDispenserHistory } from '@/features/sales/DispenserHistorySheet';
import {
  ERROR_CODES, activeOrderOf, cardTone, clearOffered, closeLockLeft, makePendingDose, menuPourEntry,
  presetLimitNote, primaryAction, readoutOf, sankiVolumeCheck, settleRedrawIn, startFailureText, type PrimaryAction,
} from '@/features/sales/salesModel';

/** What the fuel-card sheet hands to the start of a pour. */
export interface CardSelection {
  cardId: string | null;
  contractId: string | null;
  contractProductId: string | null;
  contractCarId: string | null;
  preset: number;
  presetType: 'Volume' | 'Amount';
}

export type StartPour = (selection: CardSelection | null, fullTank: boolean) => Promise<void>;

function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

function nozzleLabel(n: NozzleEntity | undefined): string {
  const product = n?.tank?.product;
  return product?.short_name || product?.name || n?.tank?.name || '—';
}

function money(v: unknown): string {
  return formatFixedRu(v, 0);
}

/** The clock of a card: ticks every `ms` while `on`. */
function useTick(on: boolean, ms: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const h = window.setInterval(() => setNow(Date.now()), ms);
    return () => window.clearInterval(h);
  }, [on, ms]);
  return on ? now : Date.now();
}

interface CardProps {
  dispenser: DispenserEntity;
  onStartByCard: (dispenserId: string, start: StartPour) => void;
}

function DispenserCardView({ dispenser: d, onStartByCard }: CardProps) {
  const { t } = useTranslation();
  const id = d.id ?? '';
  const online = useDispenserStore((s) => s.communicationStatus[id] === true);
  // Until the core's first report a window does not know the link: it says so rather than
  // "offline" (the controls stay locked meanwhile).
  const linkKnown = useDispenserStore((s) => s.communicationStatus[id] !== undefined);
  const live = useDispenserStore((s) => s.liveFueling[id]);
  const pending = useDispenserStore((s) => s.presets[id]);
  const selectedId = d.selected_nozzle_id ?? null;
  const keypad = useDispenserStore((s) => (selectedId ? s.nozzlePresets[selectedId] : undefined));
  const activeOrders = useOrderStore((s) => s.activeOrders);
  const active = useMemo(() => activeOrderOf(activeOrders, d), [activeOrders, d]);
  const caps = useCapabilities(d.port?.protocol);
  const flags = d.fueling_state;
  const stateName = fuelingStateName(flags);
  const settlingNow = inSettleWindow(d.settling, Date.now());
  const now = useTick(settlingNow || Boolean(active?.fo && closeLockLeft(active.fo, Date.now()) > 0), 250);
  const settling = inSettleWindow(d.settling, now);
  const [, redrawAfterSettle] = useState(0);
  const settleRedraw = settleRedrawIn(d.settling, Date.now());
  // The card redraws itself 50 ms after the settle window ends, without waiting for the tick.
  useEffect(() => {
    if (settleRedraw === null) return;
    const h = window.setTimeout(() => redrawAfterSettle((n) => n + 1), settleRedraw);
    return () => window.clearTimeout(h);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [d.settling]);
  const fo = active?.fo ?? null;
  const nozzles = d.nozzles.filter((n) => n.id);
  const selected = nozzles.find((n) => n.id === selectedId);
  const product = selected?.tank?.product;
  const salePrice = num(product?.sale_price);
  const [volume, setVolume] = useState(0);
  const [amount, setAmount] = useState(0);
  const [limits, setLimits] = useState<PresetLimits | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const starting = useRef(false);
  const store = useDispenserStore.getState;

  // The first nozzle is chosen when none is and no pour is pending.
  useEffect(() => {
    if (!selectedId && nozzles.length > 0 && !fo && nozzles[0]?.id) choose(nozzles[0].id);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId, nozzles.length, fo]);

  // A keypad dose for the selected nozzle fills its field and becomes the pending dose.
  useEffect(() => {
    if (!keypad || !selected) return;
    if (keypad.presetType === 'Volume') {
      setVolume(keypad.presetValue);
      setAmount(0);
    } else {
      setAmount(keypad.presetValue);
      setVolume(0);
    }
    store().setPendingDose(id, makePendingDose(keypad.presetType, keypad.presetValue, selected, Date.now()));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keypad]);

  // The dose limit of the selected nozzle at its price; an outdated answer is dropped.
  useEffect(() => {
    setLimits(null);
    if (!selectedId) return;
    let live = true;
    dispenserApi
      .getPresetLimits(selectedId)
      .then((r) => {
        if (live) setLimits(r);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [selectedId, salePrice]);

  function choose(nozzleId: string) {
    store().chooseNozzle(id, nozzleId);
    store().clearPendingDose(id);
    const n = nozzles.find((x) => x.id === nozzleId) ?? null;
    // The typed values become the pending dose again for the new nozzle.
    if (volume > 0) store().setPendingDose(id, makePendingDose('Volume', volume, n, Date.now()));
    else if (amount > 0) store().setPendingDose(id, makePendingDose('Amount', amount, n, Date.now()));
    if (can(caps, 'select_nozzle') && online)
      dispenserApi.selectNozzle(nozzleId).catch((e: unknown) => showErrorToast(failureText(e) || 'dispenser_control.failed_to_select_nozzle'));
  }

  function typed(type: 'Volume' | 'Amount', value: number) {
    if (value < 0) return;
    if (type === 'Volume') {
      setVolume(value);
      setAmount(0);
    } else {
      setAmount(value);
      setVolume(0);
    }
    if (keypad && selectedId) store().clearKeypadDose(selectedId);
    store().setPendingDose(id, makePendingDose(type, value, selected ?? null, Date.now()));
  }

  const startPour: StartPour = async (selection, fullTank) => {
    if (!selectedId) return showErrorToast('dispenser_control.no_nozzle_selected');
    if (!id) return showErrorToast('dispenser_control.no_dispenser_id');
    const dose = store().presets[id];
    if (!fullTank && !(selection && selection.preset > 0) && !hasDose(dose)) return showErrorToast('dispenser_control.no_preset');
    let presetType: 'Volume' | 'Amount' = 'Volume';
    let preset = 0;
    if (!fullTank) {
      if (selection && selection.preset > 0) {
        presetType = selection.presetType;
        preset = selection.preset;
      } else if (dose) {
        presetType = dose.preset_type === 'Amount' ? 'Amount' : 'Volume';
        preset = presetType === 'Amount' ? num(dose.preset_amount) : num(dose.preset_volume);
      }
    }
    if (presetType === 'Volume' && !fullTank && d.port?.protocol === 'Sanki') {
      const refusal = sankiVolumeCheck(preset, store().pumpConfigs[id]);
      if (refusal) return showErrorToast(`dispenser_control.volume_preset_${refusal}`);
    }
    if (starting.current) return;
    starting.current = true;
    try {
      await dispenserApi.startFueling({
        nozzle_id: selectedId,
        preset_type: presetType,
        preset: String(preset),
        price: String(salePrice),
        card_id: selection?.cardId ?? null,
        contract_id: selection?.contractId ?? null,
        contract_product_id: selection?.contractProductId ?? null,
        contract_car_id: selection?.contractCarId ?? null,
        full_tank: fullTank,
      });
      showSuccessToast('dispenser_control.fueling_started');
      if (fullTank) watchFullTankClamp(selectedId, d.max_single_volume, Boolean(selection?.contractId || selection?.contractProductId || selection?.contractCarId));
      store().clearPendingDose(id);
      store().clearLiveFigures(id);
      setVolume(0);
      setAmount(0);
    } catch (e) {
      showErrorToast(startFailureText(e instanceof Error ? e.message : typeof e === 'string' ? e : ''));
    } finally {
      starting.current = false;
    }
  };

  async function pumpCommand(cmd: 'stop' | 'pause' | 'resume') {
    if (!selectedId) return showErrorToast('dispenser_control.no_nozzle_selected');
    const call = cmd === 'stop' ? dispenserApi.stopFueling : cmd === 'pause' ? dispenserApi.pauseFueling : dispenserApi.resumeFueling;
    const done = { stop: 'fueling_stopped', pause: 'fueling_paused', resume: 'fueling_resumed' }[cmd];
    try {
      await call(selectedId);
      showSuccessToast(`dispenser_control.${done}`);
    } catch (e) {
      showErrorToast(failureText(e) || `dispenser_control.failed_to_${cmd}_fueling`);
    }
  }

  async function closeFueling() {
    if (active?.order.id) await useOrderStore.getState().closeFueling(active.order.id);
  }

  const action: PrimaryAction = primaryAction({ flags, caps, active });
  const stoppable = isStoppable(stateName, can(caps, 'stop_fueling'));
  const dose = hasDose(pending);
  const lockLeft = closeLockLeft(fo, now);
  const blocked = !online || settling;
  const primary: Record<PrimaryAction, { label: string; tip: string; run: () => void; disabled: boolean }> = {
    resume: { label: 'control.resume_short', tip: 'control.resume_fueling', run: () => void pumpCommand('resume'), disabled: blocked },
    stop: { label: 'control.stop_short', tip: 'control.stop_fueling', run: () => void pumpCommand('stop'), disabled: blocked },
    abort: {
      label: 'control.abort_short',
      tip: 'control.abort_fueling',
      run: () => {
        void (async () => {
          if (stoppable) await pumpCommand('stop');
          if (active) await closeFueling();
        })();
      },
      disabled: blocked,
    },
    close: { label: 'control.close_short', tip: 'control.close_fueling', run: () => void closeFueling(), disabled: blocked || lockLeft > 0 },
    pay: {
      label: 'control.pay_short',
      tip: 'control.view_active_order',
      run: () => useOrderStore.getState().openOrdersSheet(active?.order.id ?? null),
      disabled: false,
    },
    start: {
      label: 'control.start_short',
      tip: dose ? 'control.start_fueling' : 'dispenser_control.no_preset',
      run: () => void startPour(null, false),
      disabled: blocked || !dose,
    },
  };
  const p = primary[action];
  const tone = cardTone({ online, flags, errorCode: d.error, settling, hasFuelingOrder: Boolean(fo) });
  const readout = fo ? readoutOf(fo, live) : null;
  const info = d.error ? ERROR_CODES[d.error] : undefined;
  const statusKey = !linkKnown
    ? 'control.checking_link'
    : !online
      ? 'control.offline'
      : stateName === 'authorized'
        ? 'dispenser_state.authorized'
        : flags?.start && flags.pause
          ? 'dispenser_state.pause'
          : flags?.start
            ? 'dispenser_state.fueling'
            : selectedId
              ? 'dispenser_state.waiting_selected'
              : 'dispenser_state.waiting';
  const limitNote = presetLimitNote(volume, limits);
  const showFullTank = !flags?.start && !stoppable && !active;
  const fullTankEnabled = online && !settling && can(caps, 'preset_volume') && Boolean(d.max_single_volume);
  const showPause = Boolean(flags?.start && !flags.pause && can(caps, 'pause_resume'));
  const byCardDisabled = !online || settling || !can(caps, 'card_from_keypad');
  const pourEntry = menuPourEntry({ flags, caps, hasActiveOrder: Boolean(active), stoppable });

  return (
    <article className={`kv-pump kv-pump-${tone}${linkKnown ? '' : ' kv-pump-link-unknown'}`} data-pump={tone} data-testid={`pump-${d.name}`} aria-label={d.name}>
      <header className="kv-pump-top">
        <strong className="kv-pump-name">{d.name}</strong>
        <span className="kv-pump-status" title={t(online ? 'control.dispenser_connected' : 'control.dispenser_offline')} data-testid="pump-status">
          <span className="kv-pump-light" /> {t(statusKey)}
          {online && <i className={flags?.nozzle_down ? 'pi pi-arrow-down' : 'pi pi-arrow-up'} aria-hidden />}
        </span>
        <span className="kv-pump-badges">
          {flags?.is_error && !d.error && (
            <BadgePopup className="kv-badge kv-badge-error" label={t('dispenser_error.no_code')} testId="pump-error-no-code">
              <strong>{t('dispenser_error.reported_without_code')}</strong>
              <span>{t(can(caps, 'error_codes') ? 'dispenser_error.code_pending' : 'dispenser_error.no_code_on_this_protocol')}</span>
            </BadgePopup>
          )}
          {info && (
            <BadgePopup className={`kv-badge kv-badge-${info.severity}`} label={info.code} testId="pump-error">
              <strong>{info.code}</strong>
              <span>{t(`dispenser_error.${info.code}`)}</span>
              {clearOffered(info, Boolean(flags?.nozzle_down)) && (
                <button type="button" className="kv-badge-clear" onClick={() => void dispenserApi.clearDispenserError(id).catch(() => undefined)}>
                  {t('dispenser_error.clear')}
                </button>
              )}
            </BadgePopup>
          )}
          {d.state !== 'Active' && (
            <span className="kv-badge" title={t(d.state === 'Blocked' ? 'control.blocked' : 'control.inactive')}>
              {t(d.state === 'Blocked' ? 'control.Blocked' : 'control.inActive')}
            </span>
          )}
          <span className="kv-pump-menu">
            <button type="button" aria-label={t('control.more_actions')} aria-expanded={menuOpen} onClick={() => setMenuOpen(!menuOpen)}>
              ⋮{active && <span className="kv-dot" />}
            </button>
            {menuOpen && (
              <span role="menu" className="kv-pump-menu-pop" onClick={() => setMenuOpen(false)}>
                {active && (
                  <button type="button" role="menuitem" disabled={!online} onClick={() => useOrderStore.getState().openOrdersSheet(active.order.id ?? null)}>
                    {t('control.view_active_order')}
                  </button>
                )}
                {pourEntry === 'by_card' && (
                  <button type="button" role="menuitem" disabled={byCardDisabled} onClick={() => onStartByCard(id, startPour)}>
                    {t('control.start_fueling_by_card')}
                    {!can(caps, 'card_from_keypad') && <small> · {t('dispenser.not_supported_by_protocol')}</small>}
                  </button>
                )}
                {pourEntry === 'stop' && (
                  <button type="button" role="menuitem" className="kv-menu-danger" disabled={blocked} onClick={() => void pumpCommand('stop')}>
                    {t('control.stop_fueling')}
                  </button>
                )}
                {(pourEntry === 'pause_unsupported' || pourEntry === 'resume_unsupported') && (
                  <button type="button" role="menuitem" disabled>
                    {t(pourEntry === 'pause_unsupported' ? 'control.pause_fueling' : 'control.resume_fueling')}
                    <small> · {t('dispenser.not_supported_by_protocol')}</small>
                  </button>
                )}
                <button type="button" role="menuitem" disabled={!online} onClick={() => openDispenserHistory(id)}>
                  {t('control.order_history')}
                </button>
              </span>
            )}
          </span>
        </span>
      </header>
      {settling && (
        <div className="kv-settle" title={t('dispenser.settling_hint')}>
          <span>{t('dispenser.settling')}</span>
          <progress max={1} value={settleProgress(d.settling, now)} />
        </div>
      )}
      <div className="kv-pump-line">
        <label className="kv-pump-nozzle">
          <span className="kv-sr">{t('control.select_nozzle')}</span>
          <select
            aria-label={t('control.select_nozzle')}
            value={selectedId ?? ''}
            disabled={isBusy(stateName) || settling}
            onChange={(e) => choose(e.target.value)}
          >
            {!selectedId && <option value="">—</option>}
            {nozzles.map((n) => (
              <option key={n.id} value={n.id ?? ''}>
                {nozzleLabel(n)} · {money(n.tank?.product?.sale_price)} {t('currency.sum')} · {n.tank?.name ?? ''}
              </option>
            ))}
          </select>
        </label>
        {showPause && (
          <button type="button" className="kv-pump-pause" title={t('control.pause_fueling')} aria-label={t('control.pause_fueling')} disabled={blocked} onClick={() => void pumpCommand('pause')}>
            ❚❚
          </button>
        )}
        <button type="button" className={`kv-pump-primary kv-pump-${action}`} title={t(p.tip)} disabled={p.disabled} onClick={p.run} data-testid="pump-primary">
          {t(p.label)}
        </button>
      </div>
      {fo || readout ? (
        <Readout volume={readout?.volume ?? 0} amount={readout?.amount ?? 0} progress={readout?.progress ?? null} dose={readout?.dose ?? 0} doseType={readout?.doseType ?? 'Volume'} />
      ) : (
        <div className="kv-pump-dose">
          <label>
            <span>
              {t('control.volume')}
              {keypad?.presetType === 'Volume' ? ' (KB)' : ''}
            </span>
            <NumericInput
              value={volume}
              onChange={(v) => typed('Volume', v)}
              onEnterPress={() => (volume > 0 || amount > 0) && void startPour(null, false)}
              suffix={product?.unit?.short_name ?? t('common.liters')}
              action={
                showFullTank ? (
                  <button
                    type="button"
                    className="kv-full-tank"
                    aria-label={t('dispenser_control.full_tank')}
                    title={t(d.max_single_volume ? 'dispenser_control.full_tank' : 'dispenser_control.full_tank_limit_not_set')}
                    disabled={!fullTankEnabled}
                    onClick={() => void startPour(null, true)}
                  >
                    <FuelPumpIcon />
                  </button>
                ) : undefined
              }
            />
          </label>
          <label>
            <span>
              {t('control.amount')}
              {keypad?.presetType === 'Amount' ? ' (KB)' : ''}
            </span>
            <NumericInput
              value={amount}
              onChange={(v) => typed('Amount', v)}
              onEnterPress={() => (volume > 0 || amount > 0) && void startPour(null, false)}
              suffix={t('currency.sum')}
            />
          </label>
          {limitNote && (
            <div className={limitNote.kind === 'price' ? 'kv-note-warn' : 'kv-note-error'} role={limitNote.kind === 'price' ? 'note' : 'alert'}>
              {t(`control.preset_limit_${limitNote.kind}`, { max: limitNote.max.toFixed(2), price: money(limitNote.price) })}
            </div>
          )}
        </div>
      )}
    </article>
  );
}

/** The full-tank button's pump, drawn rather than typed: no emoji font is needed. */
function FuelPumpIcon() {
  return (
    <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true" focusable="false" data-testid="fuel-pump-icon">
      <path
        fill="currentColor"
        d="M4 3h9a1 1 0 0 1 1 1v16h1v1H3v-1h1V4a1 1 0 0 1 1-1zm1 2v5h7V5H5zm11.3-.7 3.4 3.4a1 1 0 0 1 .3.7V18a2 2 0 0 1-4 0v-4h-1v-2h1a2 2 0 0 1 2 2v4V9.4l-3.1-3.1 1.4-1.4z"
      />
    </svg>
  );
}

/** A badge that opens its explanation (and its actions) on a press; a second press closes it. */
function BadgePopup({ className, label, testId, children }: { className: string; label: string; testId: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="kv-badge-wrap">
      <button type="button" className={className} aria-expanded={open} onClick={() => setOpen(!open)} data-testid={testId}>
        {label}
      </button>
      {open && (
        <span role="dialog" aria-label={label} className="kv-badge-pop">
          {children}
        </span>
      )}
    </span>
  );
}

function Readout({ volume, amount, progress, dose, doseType }: { volume: number; amount: number; progress: number | null; dose: number; doseType: 'Volume' | 'Amount' }) {
  const { t } = useTranslation();
  return (
    <div className="kv-pump-readout" data-testid="pump-readout">
      <div>
        <span data-testid="pump-volume">{formatFixedRu(volume, 2)}</span> {t('common.liters')}
      </div>
      <div>
        <span data-testid="pump-amount">{money(amount)}</span> {t('currency.sum')}
      </div>
      {progress !== null && (
        <div className="kv-pump-progress">
          <progress max={1} value={progress} />
          <span>
            {Math.round(progress * 100)}% · {doseType === 'Amount' ? `${money(dose)} ${t('currency.sum')}` : `${formatFixedRu(dose, 2)} ${t('common.liters')}`}
          </span>
        </div>
      )}
    </div>
  );
}

export const DispenserCard = memo(DispenserCardView);
