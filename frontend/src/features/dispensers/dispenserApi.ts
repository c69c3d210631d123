// dispenserApi: configuration through `request`, pump operations through `simpleRequest`
// (their answer is the reply's `result` object). Reads that only ask the pump answer nothing
// of use: the pump's answer arrives as a "HubEvent".
import { request, simpleRequest } from '@/api/request';
import type { CommandResult, Id, Ignored } from '@/api/types';
import type {
  DispenserDTO, DispenserEntity, DispenserStartDTO, NozzleDTO, NozzleEntity, NozzleSummaryTotals, PresetLimits,
  ProtocolCapabilities,
} from '@/api/records';

const blankToNull = (v?: string | null) => (v && v.trim() ? v : null);
const nozzleOp = (cmd: string) => (nozzle_id: Id) => simpleRequest<CommandResult>(cmd, { nozzle_id });
const nozzleRead = (cmd: string) => (nozzle_id: Id) => request<Ignored>(cmd, { nozzle_id });

export const dispenserApi = {
  getDispensers: () => request<DispenserEntity[]>('get_dispensers'),
  getSummaryTotalsByNozzle: (start?: string | null, end?: string | null) =>
    request<NozzleSummaryTotals[]>('get_summary_totals_by_nozzle', {
      start_date: blankToNull(start),
      end_date: blankToNull(end),
    }),
  saveDispenser: (params: DispenserDTO) => request<DispenserEntity>('save_dispenser', params),
  deleteDispenser: (id: Id) => request<Ignored>('delete_dispenser', { id }),
  saveNozzle: (params: NozzleDTO) => request<NozzleEntity>('save_nozzle', params),
  getNozzles: (id: Id) => request<NozzleEntity[]>('get_nozzles', { id }),
  deleteNozzle: (id: Id) => request<Ignored>('delete_nozzle', { id }),
  clearDispenserError: (id: Id) => request<Ignored>('clear_error', { id }),
  getProtocolCapabilities: (protocol: string) => request<ProtocolCapabilities>('get_protocol_capabilities', { protocol }),
  readConfig: nozzleRead('read_config'),
  readTransaction: nozzleRead('read_transaction'),
  readSoftwareVersion: nozzleRead('read_software_version'),
  readVolumeUnit: nozzleRead('read_volume_unit'),
  readMoneyTotalizer: nozzleRead('read_money_totalizer'),
  readVolumeTotalizer: nozzleRead('read_volume_totalizer'),
  readAllTotals: nozzleRead('read_all_totals'),
  closeTransaction: (nozzle_id: Id, snr: number) => request<Ignored>('close_transaction', { nozzle_id, snr }),
  startFueling: (params: DispenserStartDTO) => simpleRequest<CommandResult>('start_fueling', params),
  getPresetLimits: (nozzle_id: Id) => simpleRequest<CommandResult<PresetLimits>>('get_preset_limits', { nozzle_id }),
  stopFueling: nozzleOp('stop_fueling'),
  pauseFueling: nozzleOp('pause_fueling'),
  resumeFueling: nozzleOp('resume_fueling'),
  selectNozzle: nozzleOp('select_nozzle'),
  writePrice: (nozzle_id: Id, price: number) => simpleRequest<CommandResult>('write_price', { nozzle_id, price }),
  readPrice: nozzleOp('read_price'),
  writeSolenoid: (nozzle_id: Id, val: number) => simpleRequest<CommandResult>('write_solenoid', { nozzle_id, val }),
  readSolenoid: () => simpleRequest<CommandResult>('read_solenoid'),
  presetAmount: (val: number, price: number) => simpleRequest<CommandResult>('preset_amount', { val, price }),
  presetVolume: (nozzle_id: Id, val: number, price: number) =>
    simpleRequest<CommandResult>('preset_volume', { nozzle_id, val, price }),
  readFueling: nozzleOp('read_fueling'),
  readTotal: nozzleOp('read_total'),
  readShiftTotal: nozzleOp('read_shift_total'),
  askControl: nozzleOp('ask_control'),
  returnControl: nozzleOp('return_control'),
  clearShiftTotal: nozzleOp('clear_shift_total'),
  readPreset: nozzleOp('read_preset'),
  readCardId: nozzleOp('read_card_id'),
  readErrorCode: nozzleOp('read_error_code'),
  readId: nozzleOp('read_id'),
  resetKbPresetFlag: nozzleOp('reset_kb_preset_flag'),
  resetErrorFlag: nozzleOp('reset_error_flag'),
  readPressure: nozzleOp('read_pressure'),
  readFlow: nozzleOp('read_flow'),
  readDencity: nozzleOp('read_dencity'),
  writeDencity: (dencity: number) => simpleRequest<CommandResult>('write_dencity', { dencity }),
};
