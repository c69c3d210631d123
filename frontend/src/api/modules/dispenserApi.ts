// dispenserApi: configuration through `request`, pump operations through `simpleRequest`.
import { request, simpleRequest } from '@/api/request';
import type { Id, Row } from '@/api/types';

const blankToNull = (v?: string | null) => (v && v.trim() ? v : null);
const nozzleOp =
  (cmd: string) =>
  <T = unknown>(nozzle_id: Id) =>
    simpleRequest<T>(cmd, { nozzle_id });
const nozzleRead =
  (cmd: string) =>
  <T = unknown>(nozzle_id: Id) =>
    request<T>(cmd, { nozzle_id });

export const dispenserApi = {
  getDispensers: <T = unknown>() => request<T>('get_dispensers'),
  getSummaryTotalsByNozzle: <T = unknown>(start?: string | null, end?: string | null) =>
    request<T>('get_summary_totals_by_nozzle', { start_date: blankToNull(start), end_date: blankToNull(end) }),
  saveDispenser: <T = unknown>(params: Row) => request<T>('save_dispenser', params),
  deleteDispenser: <T = unknown>(id: Id) => request<T>('delete_dispenser', { id }),
  saveNozzle: <T = unknown>(params: Row) => request<T>('save_nozzle', params),
  getNozzles: <T = unknown>(id: Id) => request<T>('get_nozzles', { id }),
  deleteNozzle: <T = unknown>(id: Id) => request<T>('delete_nozzle', { id }),
  clearDispenserError: <T = unknown>(id: Id) => request<T>('clear_error', { id }),
  getProtocolCapabilities: <T = unknown>(protocol: string) => request<T>('get_protocol_capabilities', { protocol }),
  readConfig: nozzleRead('read_config'),
  readTransaction: nozzleRead('read_transaction'),
  readSoftwareVersion: nozzleRead('read_software_version'),
  readVolumeUnit: nozzleRead('read_volume_unit'),
  readMoneyTotalizer: nozzleRead('read_money_totalizer'),
  readVolumeTotalizer: nozzleRead('read_volume_totalizer'),
  readAllTotals: nozzleRead('read_all_totals'),
  closeTransaction: <T = unknown>(nozzle_id: Id, snr: unknown) => request<T>('close_transaction', { nozzle_id, snr }),
  startFueling: <T = unknown>(params: Row) => simpleRequest<T>('start_fueling', params),
  getPresetLimits: nozzleOp('get_preset_limits'),
  stopFueling: nozzleOp('stop_fueling'),
  pauseFueling: nozzleOp('pause_fueling'),
  resumeFueling: nozzleOp('resume_fueling'),
  selectNozzle: nozzleOp('select_nozzle'),
  writePrice: <T = unknown>(nozzle_id: Id, price: number) => simpleRequest<T>('write_price', { nozzle_id, price }),
  readPrice: nozzleOp('read_price'),
  writeSolenoid: <T = unknown>(nozzle_id: Id, val: unknown) => simpleRequest<T>('write_solenoid', { nozzle_id, val }),
  readSolenoid: <T = unknown>() => simpleRequest<T>('read_solenoid'),
  presetAmount: <T = unknown>(val: number, price: number) => simpleRequest<T>('preset_amount', { val, price }),
  presetVolume: <T = unknown>(nozzle_id: Id, val: number, price: number) =>
    simpleRequest<T>('preset_volume', { nozzle_id, val, price }),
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
  writeDencity: <T = unknown>(dencity: number) => simpleRequest<T>('write_dencity', { dencity }),
};
