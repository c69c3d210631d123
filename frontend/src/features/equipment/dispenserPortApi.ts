// dispenserPortApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { DispenserPortDTO } from '@/api/records';

export const dispenserPortApi = {
  getDispenserPorts: () => invoke('get_dispenser_ports'),
  saveDispenserPort: (params: DispenserPortDTO) => invoke('save_dispenser_port', params),
  deleteDispenserPort: (id: Id) => invoke('delete_dispenser_port', { id: String(id) }),
  getAllDispenserPorts: () => invoke('get_all_dispenser_ports'),
  restoreDispenserPort: (id: Id) => invoke('restore_dispenser_port', { id: String(id) }),
};

/** The machine's serial ports by name (a bare list); empty when the enumeration fails. */
export async function machineSerialPorts(): Promise<string[]> {
  try {
    return (await invoke('get_ports')) ?? [];
  } catch {
    return [];
  }
}
