// The remote start of a charge point's screen: when its buttons offer a start, what its dialog
// lists, and the arguments the dialog's form turns into.
import type { CsmsChargePoint, CsmsConnector } from '@/api/records';
import { realConnectors } from '@/features/ev/chargePointModel';

export type LimitType = 'energy' | 'amount' | 'time';
export const LIMIT_TYPES: LimitType[] = ['energy', 'amount', 'time'];

/** The dialog's form as typed: the connector null for the automatic choice, the limit null for none. */
export interface RemoteStartForm {
  idTag: string;
  connectorId: number | null;
  limitType: LimitType | null;
  limitValue: string;
}

/** The arguments of the remote start; a member left out is sent as null. */
export interface RemoteStartArgs {
  idTag: string;
  connectorId: number | null;
  limitType: LimitType | null;
  limitValue: number | null;
}

export const DEFAULT_ID_TAG = 'DRVT_USER';

const hasStatus = (c: CsmsConnector, ...statuses: string[]) => statuses.includes(c.status.toLowerCase());

/** The header's start: online, no command running and some connector free to start on. A connector
 *  still "Preparing" does not count here; its own card offers the start. */
export function canStartFromHeader(point: CsmsChargePoint, running: boolean): boolean {
  return point.is_online && !running && realConnectors(point).some((c) => hasStatus(c, 'available'));
}

/** A connector card's start is offered while the charge point is online and the connector is
 *  "Available" or "Preparing" (a car plugged in). */
export function canStartOnConnector(point: CsmsChargePoint, connector: CsmsConnector): boolean {
  return point.is_online && hasStatus(connector, 'available', 'preparing');
}

/** The connectors the dialog offers besides the automatic choice: the available ones, and the one
 *  whose card opened it. */
export function startConnectors(point: CsmsChargePoint, chosen: number | null): CsmsConnector[] {
  return realConnectors(point).filter((c) => hasStatus(c, 'available') || c.connector_id === chosen);
}

/** The dialog's value as a number: empty or unreadable text is none; a comma counts as the point. */
export function limitNumber(text: string): number | null {
  const trimmed = text.trim().replace(',', '.');
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

export function remoteStartArgs(form: RemoteStartForm): RemoteStartArgs {
  return {
    idTag: form.idTag.trim(),
    connectorId: form.connectorId,
    limitType: form.limitType,
    limitValue: form.limitType === null ? null : limitNumber(form.limitValue),
  };
}
