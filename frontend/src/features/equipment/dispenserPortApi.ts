// dispenserPortApi: one method per command of its area, each with its argument and reply records.
import { invokeDirect, request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { DispenserPortDTO, DispenserPortEntity } from '@/api/records';

export const dispenserPortApi = {
  getDispenserPorts: () => request<DispenserPortEntity[]>('get_dispenser_ports'),
  saveDispenserPort: (params: DispenserPortDTO) => request<DispenserPortEntity>('save_dispenser_port', params),
  deleteDispenserPort: (id: Id) => request<Ignored>('delete_dispenser_port', { id }),
  getAllDispenserPorts: () => request<DispenserPortEntity[]>('get_all_dispenser_ports'),
  deleteDispenserPortPermanent: (id: Id) => request<Ignored>('delete_dispenser_port_permanent', { id }),
  restoreDispenserPort: (id: Id) => request<DispenserPortEntity>('restore_dispenser_port', { id }),
};

/** The machine's serial ports by name (a bare list); empty when the enumeration fails. */
export async function machineSerialPorts(): Promise<string[]> {
  try {
    return (await invokeDirect<string[]>('get_ports')) ?? [];
  } catch {
    return [];
  }
}
