// The top of a dispenser card: the name, the link and pour state, the error and state badges and
// the actions menu; and the nozzle line: the nozzle choice, pause and the primary button.
import { useTranslation } from 'react-i18next';
import type { DispenserEntity, NozzleEntity, ProtocolCapabilities } from '@/api/records';
import type { PrimaryAction } from '@/features/sales/salesModel';
import { PumpErrorBadges, money, nozzleLabel } from '@/features/sales/pumpCardParts';
import { PumpMenu, type PumpMenuProps } from '@/features/sales/PumpMenu';

export interface PumpCardHeadProps {
  d: DispenserEntity;
  online: boolean;
  /** The catalogue key of the status text. */
  statusKey: string;
  flags: DispenserEntity['fueling_state'];
  caps: ProtocolCapabilities | null;
  menu: PumpMenuProps;
}

export function PumpCardHead({ d, online, statusKey, flags, caps, menu }: PumpCardHeadProps) {
  const { t } = useTranslation();
  return (
    <header className="kv-pump-top">
      <strong className="kv-pump-name">{d.name}</strong>
      <span className="kv-pump-status" title={t(online ? 'control.dispenser_connected' : 'control.dispenser_offline')} data-testid="pump-status">
        <span className="kv-pump-light" /> {t(statusKey)}
        {online && <i className={flags?.nozzle_down ? 'pi pi-arrow-down' : 'pi pi-arrow-up'} aria-hidden />}
      </span>
      <span className="kv-pump-badges">
        <PumpErrorBadges id={d.id ?? ''} flags={flags} error={d.error} caps={caps} />
        {d.state !== 'Active' && (
          <span className="kv-badge" title={t(d.state === 'Blocked' ? 'control.blocked' : 'control.inactive')}>
            {t(d.state === 'Blocked' ? 'control.Blocked' : 'control.inActive')}
          </span>
        )}
        <PumpMenu {...menu} />
      </span>
    </header>
  );
}

/** The primary button's text, hint, work and lock. */
export interface PrimaryButton {
  label: string;
  tip: string;
  run: () => void;
  disabled: boolean;
}

export interface PumpNozzleLineProps {
  nozzles: NozzleEntity[];
  selectedId: string | null;
  /** The choice is locked while a pour runs or the pump settles. */
  locked: boolean;
  onChoose: (nozzleId: string) => void;
  showPause: boolean;
  pauseDisabled: boolean;
  onPause: () => void;
  action: PrimaryAction;
  primary: PrimaryButton;
}

export function PumpNozzleLine({ nozzles, selectedId, locked, onChoose, showPause, pauseDisabled, onPause, action, primary }: PumpNozzleLineProps) {
  const { t } = useTranslation();
  return (
    <div className="kv-pump-line">
      <label className="kv-pump-nozzle">
        <span className="kv-sr">{t('control.select_nozzle')}</span>
        <select
          aria-label={t('control.select_nozzle')}
          value={selectedId ?? ''}
          disabled={locked}
          onChange={(e) => onChoose(e.target.value)}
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
        <button type="button" className="kv-pump-pause" title={t('control.pause_fueling')} aria-label={t('control.pause_fueling')} disabled={pauseDisabled} onClick={onPause}>
          ❚❚
        </button>
      )}
      <button type="button" className={`kv-pump-primary kv-pump-${action}`} title={t(primary.tip)} disabled={primary.disabled} onClick={primary.run} data-testid="pump-primary">
        {t(primary.label)}
      </button>
    </div>
  );
}
