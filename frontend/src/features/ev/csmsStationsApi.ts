// csmsStationsApi: the charge-point commands of the charging service. Each answers the service's
// record itself (no envelope); a failure arrives as the rejection's text.
import { invoke } from '@/api/request';

export interface NewChargePoint {
  id: string;
  vendor: string | null;
  model: string | null;
  serialNumber: string | null;
  numConnectors: number;
}

export const csmsStationsApi = {
  list: () => invoke('csms_get_charge_points'),
  get: (chargePointId: string) => invoke('csms_get_charge_point', { chargePointId }),
  create: (point: NewChargePoint) => invoke('csms_create_charge_point', { ...point }),
  remove: (chargePointId: string) => invoke('csms_delete_charge_point', { chargePointId }),
  linkedDispensers: (chargePointId: string) =>
    invoke('csms_get_linked_dispensers', { chargePointId }),
  shiftData: () => invoke('csms_get_ev_shift_data'),
  updatePricing: (chargePointId: string, connectorId: number, pricePerKwh: number, currency = 'UZS') =>
    invoke('csms_update_connector_pricing', { chargePointId, connectorId, pricePerKwh, currency }),
  clearCache: (chargePointId: string) => invoke('csms_clear_cache', { chargePointId }),
  changeAvailability: (chargePointId: string, connectorId: number, availabilityType: 'Operative' | 'Inoperative') =>
    invoke('csms_change_availability', { chargePointId, connectorId, availabilityType }),
  triggerMessage: (chargePointId: string, message: string, connectorId: number | null = null) =>
    invoke('csms_trigger_message', { chargePointId, message, connectorId }),
  unlockConnector: (chargePointId: string, connectorId: number) =>
    invoke('csms_unlock_connector', { chargePointId, connectorId }),
  reset: (chargePointId: string, resetType: 'Soft' | 'Hard') =>
    invoke('csms_reset_charge_point', { chargePointId, resetType }),
  getConfiguration: (chargePointId: string, keys: string[] | null = null) =>
    invoke('csms_get_configuration', { chargePointId, keys }),
  changeConfiguration: (chargePointId: string, key: string, value: string) =>
    invoke('csms_change_configuration', { chargePointId, key, value }),
  resetShifts: () => invoke('csms_reset_ev_shifts'),
};
