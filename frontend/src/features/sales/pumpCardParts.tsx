// Small parts of the dispenser card: number and label helpers, the card's clock, the full-tank
// icon, the error badge's popup and the live readout of a pour.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { DispenserEntity, NozzleEntity, PresetLimits, ProtocolCapabilities } from '@/api/records';
import { formatFixed } from '@/lib/format';
import { can } from '@/features/dispensers/capabilities';
import type { fuelingStateName } from '@/features/dispensers/dispenserStore';
import { ERROR_CODES, clearOffered } from '@/features/sales/salesModel';
import { usePumpStore } from '@/features/sales/pumpStore';

export function num(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
}

export function nozzleLabel(n: NozzleEntity | undefined): string {
  const product = n?.tank?.product;
  return product?.short_name || product?.name || n?.tank?.name || '—';
}

export function money(v: unknown): string {
  return formatFixed(v, 0);
}

/** The clock of a card: ticks every `ms` while `on`. */
export function useTick(on: boolean, ms: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!on) return;
    const h = window.setInterval(() => setNow(Date.now()), ms);
    return () => window.clearInterval(h);
  }, [on, ms]);
  return on ? now : Date.now();
}

/** The full-tank button's pump, drawn rather than typed: no emoji font is needed. */
export function FuelPumpIcon() {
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
export function BadgePopup({ className, label, testId, children }: { className: string; label: string; testId: string; children: ReactNode }) {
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

export function Readout({ volume, amount, progress, dose, doseType }: { volume: number; amount: number; progress: number | null; dose: number; doseType: 'Volume' | 'Amount' }) {
  const { t } = useTranslation();
  return (
    <div className="kv-pump-readout" data-testid="pump-readout">
      <div>
        <span data-testid="pump-volume">{formatFixed(volume, 2)}</span> {t('common.liters')}
      </div>
      <div>
        <span data-testid="pump-amount">{money(amount)}</span> {t('currency.sum')}
      </div>
      {progress !== null && (
        <div className="kv-pump-progress">
          <progress max={1} value={progress} />
          <span>
            {Math.round(progress * 100)}% · {doseType === 'Amount' ? `${money(dose)} ${t('currency.sum')}` : `${formatFixed(dose, 2)} ${t('common.liters')}`}
          </span>
        </div>
      )}
    </div>
  );
}

/** The dose limit of the selected nozzle at its price; an outdated answer is dropped. */
export function usePresetLimits(selectedId: string | null, salePrice: number): PresetLimits | null {
  const [limits, setLimits] = useState<PresetLimits | null>(null);
  useEffect(() => {
    setLimits(null);
    if (!selectedId) return;
    let live = true;
    void usePumpStore
      .getState()
      .presetLimits(selectedId)
      .then((r) => {
        if (live) setLimits(r);
      });
    return () => {
      live = false;
    };
  }, [selectedId, salePrice]);
  return limits;
}

/** The text key of a card's state line. */
export function pumpStatusKey({ linkKnown, online, stateName, flags, selectedId }: {
  linkKnown: boolean;
  online: boolean;
  stateName: ReturnType<typeof fuelingStateName>;
  flags: DispenserEntity['fueling_state'];
  selectedId: string | null;
}): string {
  return !linkKnown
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
}

/** A pump's error badge: its code with the explanation and, where it may be cleared, the clear;
 *  or a note when the pump reports an error without a code. */
export function PumpErrorBadges({ id, flags, error, caps }: {
  id: string;
  flags: DispenserEntity['fueling_state'];
  error: DispenserEntity['error'];
  caps: ProtocolCapabilities | null;
}) {
  const { t } = useTranslation();
  const info = error ? ERROR_CODES[error] : undefined;
  return (
    <>
      {flags?.is_error && !error && (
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
            <button type="button" className="kv-badge-clear" onClick={() => void usePumpStore.getState().clearError(id).catch(() => undefined)}>
              {t('dispenser_error.clear')}
            </button>
          )}
        </BadgePopup>
      )}
    </>
  );
}
