// The dose entry of a dispenser card: volume or amount (a keypad's dose marked "(KB)"), the
// full-tank button and the note on the nozzle's dose limit.
import { useTranslation } from 'react-i18next';
import { NumericInput } from '@/components/NumericInput';
import type { presetLimitNote } from '@/features/sales/salesModel';
import { FuelPumpIcon, money } from '@/features/sales/pumpCardParts';
import { formatFixed } from '@/lib/format';

export interface PumpDoseEntryProps {
  volume: number;
  amount: number;
  /** The kind of a dose keyed on the pump's keypad, if any. */
  keyed: 'Volume' | 'Amount' | undefined;
  unit: string | null | undefined;
  showFullTank: boolean;
  fullTankEnabled: boolean;
  maxSingleVolume: unknown;
  limitNote: ReturnType<typeof presetLimitNote>;
  typed: (type: 'Volume' | 'Amount', value: number) => void;
  onStart: () => void;
  onFullTank: () => void;
}

export function PumpDoseEntry({
  volume, amount, keyed, unit, showFullTank, fullTankEnabled, maxSingleVolume, limitNote, typed, onStart, onFullTank,
}: PumpDoseEntryProps) {
  const { t } = useTranslation();
  return (
    <div className="kv-pump-dose">
      <label>
        <span>
          {t('control.volume')}
          {keyed === 'Volume' ? ' (KB)' : ''}
        </span>
        <NumericInput
          value={volume}
          onChange={(v) => typed('Volume', v)}
          onEnterPress={() => (volume > 0 || amount > 0) && onStart()}
          suffix={unit ?? t('common.liters')}
          action={
            showFullTank ? (
              <button
                type="button"
                className="kv-full-tank"
                aria-label={t('dispenser_control.full_tank')}
                title={t(maxSingleVolume ? 'dispenser_control.full_tank' : 'dispenser_control.full_tank_limit_not_set')}
                disabled={!fullTankEnabled}
                onClick={onFullTank}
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
          {keyed === 'Amount' ? ' (KB)' : ''}
        </span>
        <NumericInput
          value={amount}
          onChange={(v) => typed('Amount', v)}
          onEnterPress={() => (volume > 0 || amount > 0) && onStart()}
          suffix={t('currency.sum')}
        />
      </label>
      {limitNote && (
        <div className={limitNote.kind === 'price' ? 'kv-note-warn' : 'kv-note-error'} role={limitNote.kind === 'price' ? 'note' : 'alert'}>
          {t(`control.preset_limit_${limitNote.kind}`, { max: formatFixed(limitNote.max, 2), price: money(limitNote.price) })}
        </div>
      )}
    </div>
  );
}
