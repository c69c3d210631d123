// The charging service as the till hears it: each charge point (online, vendor, model, connector
// states) and the last meter value per connector, under "<charge point>:<connector>". Loaded from
// `csms_get_charge_points` when asked and kept up to date from the service's events.
import { create } from 'zustand';
import { onCsmsEvent } from '@/events/dispatch';
import { csmsApi } from '@/features/ev/csmsApi';
import type {
  ChargePointConnected, ChargePointDisconnected, ConnectorStatusChanged, CsmsChargePoint, MeterValuesReceived, TransactionStopped,
} from '@/api/records';
import type { EvMeter } from '@/features/sales/evCardModel';

export interface EvChargePoint {
  id: string;
  is_online: boolean;
  vendor?: string | null;
  model?: string | null;
  connectors: { connector_id: number; status: string }[];
}

interface EvLiveState {
  chargePoints: Record<string, EvChargePoint>;
  meters: Record<string, EvMeter>;
  load: () => Promise<void>;
}

export const meterKey = (chargePointId: string, connectorId: number | null | undefined) => `${chargePointId}:${connectorId ?? ''}`;

export const useEvLiveStore = create<EvLiveState>()((set) => ({
  chargePoints: {},
  meters: {},
  load: async () => {
    const points = ((await csmsApi.getChargePoints()) ?? []) as CsmsChargePoint[];
    const chargePoints: Record<string, EvChargePoint> = {};
    for (const p of points) {
      chargePoints[p.id] = { id: p.id, is_online: p.is_online, vendor: p.vendor, model: p.model, connectors: p.connectors.map((c) => ({ connector_id: c.connector_id, status: c.status })) };
    }
    set({ chargePoints });
  },
}));

/** A charge point changed by `change` (created when first heard of). */
function updatePoint(id: string, change: (p: EvChargePoint) => EvChargePoint): void {
  useEvLiveStore.setState((s) => ({
    chargePoints: { ...s.chargePoints, [id]: change(s.chargePoints[id] ?? { id, is_online: true, connectors: [] }) },
  }));
}

function withConnector(p: EvChargePoint, connectorId: number, status: string): EvChargePoint {
  const others = p.connectors.filter((c) => c.connector_id !== connectorId);
  return { ...p, is_online: true, connectors: [...others, { connector_id: connectorId, status }].sort((a, b) => a.connector_id - b.connector_id) };
}

/** Follows the service's events; the answer stops following. */
export function followEvLiveEvents(): () => void {
  const offs = [
    onCsmsEvent('ChargePointConnected', (d) => updatePoint((d as ChargePointConnected).charge_point_id, (p) => ({ ...p, is_online: true }))),
    onCsmsEvent('ChargePointDisconnected', (d) => updatePoint((d as ChargePointDisconnected).charge_point_id, (p) => ({ ...p, is_online: false }))),
    onCsmsEvent('HeartbeatReceived', (d) => updatePoint((d as { charge_point_id: string }).charge_point_id, (p) => ({ ...p, is_online: true }))),
    onCsmsEvent('ConnectorStatusChanged', (d) => {
      const e = d as ConnectorStatusChanged;
      updatePoint(e.charge_point_id, (p) => withConnector(p, e.connector_id, e.status));
    }),
    onCsmsEvent('MeterValuesReceived', (d) => {
      const e = d as MeterValuesReceived;
      const key = meterKey(e.charge_point_id, e.connector_id);
      useEvLiveStore.setState((s) => {
        const last = s.meters[key] ?? {};
        // A reading left out keeps the last one.
        const meter: EvMeter = {
          power_w: e.power_w ?? last.power_w,
          energy_consumed_wh: e.energy_consumed_wh ?? e.energy_wh ?? last.energy_consumed_wh,
          soc: e.soc ?? last.soc,
        };
        return { meters: { ...s.meters, [key]: meter } };
      });
    }),
    onCsmsEvent('TransactionStopped', (d) => {
      const e = d as TransactionStopped;
      useEvLiveStore.setState((s) => {
        const meters = { ...s.meters };
        delete meters[meterKey(e.charge_point_id, e.connector_id)];
        return { meters };
      });
    }),
  ];
  return () => offs.forEach((off) => off());
}
