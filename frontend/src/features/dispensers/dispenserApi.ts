// dispenserApi: the dispensers' configuration and the pump operations. A pump operation answers
// once the command is queued for the nozzle's port; the pump's own answer arrives as a "HubEvent".
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { DispenserDTO, DispenserProtocolType, DispenserStartDTO, NozzleDTO, NozzleSummaryTotals } from '@/api/records';

const blankToNull = (v?: string | null) => (v && v.trim() ? v : null);

type NozzleCommand =
  | 'read_config' | 'read_software_version' | 'read_volume_unit' | 'read_money_totalizer' | 'read_volume_totalizer'
  | 'read_all_totals' | 'stop_fueling' | 'pause_fueling' | 'resume_fueling' | 'select_nozzle' | 'read_price'
  | 'read_total' | 'read_shift_total' | 'clear_shift_total' | 'get_preset_limits';
const onNozzle =
  <N extends NozzleCommand>(name: N) =>
  (nozzle_id: string) =>
    invoke<NozzleCommand>(name, { nozzle_id }) as ReturnType<typeof invoke<N>>;

export const dispenserApi = {
  getDispensers: () => invoke('get_dispensers'),
  /** The totals keyed by nozzle id. */
  getSummaryTotalsByNozzle: (start?: string | null, end?: string | null) =>
    invoke('get_summary_totals_by_nozzle', { start_date: blankToNull(start), end_date: blankToNull(end) }) as Promise<Record<
      string,
      NozzleSummaryTotals
    > | null>,
  saveDispenser: (params: DispenserDTO) => invoke('save_dispenser', params),
  deleteDispenser: (id: Id) => invoke('delete_dispenser', { id: String(id) }),
  saveNozzle: (params: NozzleDTO) => invoke('save_nozzle', params),
  getNozzles: (id: Id) => invoke('get_nozzles', { id: String(id) }),
  deleteNozzle: (id: Id) => invoke('delete_nozzle', { id: String(id) }),
  /** The nozzle's own flow bound (null: none) and the bound in effect, in litres a minute. */
  getFlowBound: (nozzleId: string) => invoke('get_nozzle_flow_bound', { nozzleId }),
  /** Sets the nozzle's own flow bound (null: the default again); the reply is the bound in effect. */
  saveFlowBound: (nozzleId: string, litresPerMinute: number | null) =>
    invoke('save_nozzle_flow_bound', { nozzleId, litresPerMinute }),
  clearDispenserError: (id: Id) => invoke('clear_error', { id: String(id) }),
  // A protocol name the core does not know is refused by the core.
  getProtocolCapabilities: (protocol: string) =>
    invoke('get_protocol_capabilities', { protocol: protocol as DispenserProtocolType }),
  readConfig: onNozzle('read_config'),
  readSoftwareVersion: onNozzle('read_software_version'),
  readVolumeUnit: onNozzle('read_volume_unit'),
  readMoneyTotalizer: onNozzle('read_money_totalizer'),
  readVolumeTotalizer: onNozzle('read_volume_totalizer'),
  readAllTotals: onNozzle('read_all_totals'),
  startFueling: (params: DispenserStartDTO) => invoke('start_fueling', params),
  getPresetLimits: onNozzle('get_preset_limits'),
  stopFueling: onNozzle('stop_fueling'),
  pauseFueling: onNozzle('pause_fueling'),
  resumeFueling: onNozzle('resume_fueling'),
  selectNozzle: onNozzle('select_nozzle'),
  writePrice: (nozzle_id: string, price: number) => invoke('write_price', { nozzle_id, price }),
  readPrice: onNozzle('read_price'),
  readTotal: onNozzle('read_total'),
  readShiftTotal: onNozzle('read_shift_total'),
  clearShiftTotal: onNozzle('clear_shift_total'),
};
