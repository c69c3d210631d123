// dispenserPortApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const dispenserPortApi = {
  getDispenserPorts: <T = unknown>() => request<T>('get_dispenser_ports'),
  saveDispenserPort: <T = unknown>(params: Row) => request<T>('save_dispenser_port', params),
  deleteDispenserPort: <T = unknown>(id: Id) => request<T>('delete_dispenser_port', { id }),
  getAllDispenserPorts: <T = unknown>() => request<T>('get_all_dispenser_ports'),
  deleteDispenserPortPermanent: <T = unknown>(id: Id) => request<T>('delete_dispenser_port_permanent', { id }),
  restoreDispenserPort: <T = unknown>(id: Id) => request<T>('restore_dispenser_port', { id }),

};
