// The start of a pour from a dispenser card: the dose typed, keyed or chosen on a fuel card, or a
// full tank. One start is on its way at a time per dispenser (the pump store turns a second away).
import type { DispenserEntity } from '@/api/records';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { hasDose, useDispenserStore } from '@/features/dispensers/dispenserStore';
import { watchFullTankClamp } from '@/features/sales/salesEvents';
import { sankiVolumeCheck, startFailureText } from '@/features/sales/salesModel';
import { usePumpStore } from '@/features/sales/pumpStore';
import { num } from '@/features/sales/pumpCardParts';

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

export function useStartPour({ d, selectedId, salePrice, onStarted }: {
  d: DispenserEntity;
  selectedId: string | null;
  salePrice: number;
  onStarted: () => void;
}): StartPour {
  const id = d.id ?? '';
  const store = useDispenserStore.getState;
  return async (selection, fullTank) => {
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
    try {
      const sent = await usePumpStore.getState().startFueling(id, {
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
      if (!sent) return;
      showSuccessToast('dispenser_control.fueling_started');
      if (fullTank) watchFullTankClamp(selectedId, d.max_single_volume, Boolean(selection?.contractId || selection?.contractProductId || selection?.contractCarId));
      store().clearPendingDose(id);
      store().clearLiveFigures(id);
      onStarted();
    } catch (e) {
      showErrorToast(startFailureText(e instanceof Error ? e.message : typeof e === 'string' ? e : ''));
    }
  };
}
