// One fuel dispenser on the home screen: its state, the nozzle choice, the dose entry or the live
// readout of a pour, and the buttons that start, stop, pause, resume, close and pay. Everything
// it shows comes from the dispenser store and the active orders; its commands go through the
// pump store.
import { memo, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { DispenserEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { can, useCapabilities } from '@/features/dispensers/capabilities';
import {
  fuelingStateName, hasDose, inSettleWindow, isBusy, isStoppable, settleProgress, useDispenserStore,
} from '@/features/dispensers/dispenserStore';
import { useOrderStore } from '@/features/orders/orderStore';
import {
  activeOrderOf, cardTone, closeLockLeft, makePendingDose, menuPourEntry,
  presetLimitNote, primaryAction, readoutOf, settleRedrawIn, type PrimaryAction,
} from '@/features/sales/salesModel';
import { usePumpStore, type PumpCommand } from '@/features/sales/pumpStore';
import { Readout, num, pumpStatusKey, usePresetLimits, useTick } from '@/features/sales/pumpCardParts';
import { useStartPour, type StartPour } from '@/features/sales/useStartPour';
import { PumpDoseEntry } from '@/features/sales/PumpDoseEntry';
import { PumpCardHead, PumpNozzleLine, type PrimaryButton } from '@/features/sales/pumpCardSections';

export type { CardSelection, StartPour } from '@/features/sales/useStartPour';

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

  const limits = usePresetLimits(selectedId, salePrice);

  function choose(nozzleId: string) {
    store().chooseNozzle(id, nozzleId);
    store().clearPendingDose(id);
    const n = nozzles.find((x) => x.id === nozzleId) ?? null;
    // The typed values become the pending dose again for the new nozzle.
    if (volume > 0) store().setPendingDose(id, makePendingDose('Volume', volume, n, Date.now()));
    else if (amount > 0) store().setPendingDose(id, makePendingDose('Amount', amount, n, Date.now()));
    if (can(caps, 'select_nozzle') && online)
      usePumpStore.getState().selectNozzle(id, nozzleId).catch((e: unknown) => showErrorToast(failureText(e) || 'dispenser_control.failed_to_select_nozzle'));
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

  const startPour: StartPour = useStartPour({
    d,
    selectedId,
    salePrice,
    onStarted: () => {
      setVolume(0);
      setAmount(0);
    },
  });

  async function pumpCommand(cmd: PumpCommand) {
    if (!selectedId) return showErrorToast('dispenser_control.no_nozzle_selected');
    const done = { stop: 'fueling_stopped', pause: 'fueling_paused', resume: 'fueling_resumed' }[cmd];
    try {
      await usePumpStore.getState().pumpCommand(id, selectedId, cmd);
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
  const primary: Record<PrimaryAction, PrimaryButton> = {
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
  const statusKey = pumpStatusKey({ linkKnown, online, stateName, flags, selectedId });
  const limitNote = presetLimitNote(volume, limits);
  const showFullTank = !flags?.start && !stoppable && !active;
  const fullTankEnabled = online && !settling && can(caps, 'preset_volume') && Boolean(d.max_single_volume);
  const showPause = Boolean(flags?.start && !flags.pause && can(caps, 'pause_resume'));
  const byCardDisabled = !online || settling || !can(caps, 'card_from_keypad');
  const pourEntry = menuPourEntry({ flags, caps, hasActiveOrder: Boolean(active), stoppable });

  return (
    <article className={`kv-pump kv-pump-${tone}${linkKnown ? '' : ' kv-pump-link-unknown'}`} data-pump={tone} data-testid={`pump-${d.name}`} aria-label={d.name}>
      <PumpCardHead
        d={d}
        online={online}
        statusKey={statusKey}
        flags={flags}
        caps={caps}
        menu={{
          id,
          activeOrderId: active?.order.id,
          active: Boolean(active),
          online,
          blocked,
          caps,
          pourEntry,
          byCardDisabled,
          onStartByCard: () => onStartByCard(id, startPour),
          onStop: () => void pumpCommand('stop'),
        }}
      />
      {settling && (
        <div className="kv-settle" title={t('dispenser.settling_hint')}>
          <span>{t('dispenser.settling')}</span>
          <progress max={1} value={settleProgress(d.settling, now)} />
        </div>
      )}
      <PumpNozzleLine
        nozzles={nozzles}
        selectedId={selectedId}
        locked={isBusy(stateName) || settling}
        onChoose={choose}
        showPause={showPause}
        pauseDisabled={blocked}
        onPause={() => void pumpCommand('pause')}
        action={action}
        primary={p}
      />
      {fo || readout ? (
        <Readout volume={readout?.volume ?? 0} amount={readout?.amount ?? 0} progress={readout?.progress ?? null} dose={readout?.dose ?? 0} doseType={readout?.doseType ?? 'Volume'} />
      ) : (
        <PumpDoseEntry
          volume={volume}
          amount={amount}
          keyed={keypad?.presetType}
          unit={product?.unit?.short_name}
          showFullTank={showFullTank}
          fullTankEnabled={fullTankEnabled}
          maxSingleVolume={d.max_single_volume}
          limitNote={limitNote}
          typed={typed}
          onStart={() => void startPour(null, false)}
          onFullTank={() => void startPour(null, true)}
        />
      )}
    </article>
  );
}

export const DispenserCard = memo(DispenserCardView);
