import { beforeEach, describe, expect, it } from 'vitest';
import type { DispenserEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { useDispenserListStore } from '@/features/dispensers/dispenserListStore';
import { useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { defaultDispenser } from '@/features/dispensers/dispenserStore';
import { FakeTransport, envelope, expectSends, failure } from '@/test/fakeTransport';

const pump = (id: string, base_address: number): DispenserEntity => ({ ...defaultDispenser(), id, name: `ТРК ${id}`, base_address });
const nozzle = { id: null, dispenser_id: 'A', address: 1, nozzle_no: null, tank_id: null, fueling_order_id: null, csms_connector_id: null, connector_type: null, max_power_kw: null };
const store = () => useDispenserListStore.getState();

describe('the dispenser list store', () => {
  beforeEach(() => {
    localStorage.clear();
    useDispenserOrderStore.setState({ order: [] });
    useDispenserListStore.setState({ dispensers: [], ports: [], cameras: [], tanks: [], loading: false, error: null });
  });

  it('loads the dispensers in the operator order', async () => {
    useDispenserOrderStore.setState({ order: ['B', 'A'] });
    setTransport(new FakeTransport().answer('get_dispensers', envelope([pump('A', 1), pump('B', 2), pump('C', 3)])));
    await store().load();
    expect(store().dispensers.map((d) => d.id)).toEqual(['B', 'A', 'C']);
  });

  const commands: [string, string, () => Promise<unknown>, Record<string, unknown>][] = [
    ['load', 'get_dispensers', () => store().load(), {}],
    ['save', 'save_dispenser', () => store().save({ ...defaultDispenser(), id: 'A' }), { id: 'A' }],
    ['remove', 'delete_dispenser', () => store().remove('A'), { id: 'A' }],
    ['saveNozzle', 'save_nozzle', () => store().saveNozzle(nozzle), { dispenser_id: 'A', address: 1 }],
    ['removeNozzle', 'delete_nozzle', () => store().removeNozzle('n1'), { id: 'n1' }],
  ];

  it.each(commands)('%s sends %s, shows loading while it runs', async (_name, cmd, action, args) => {
    await expectSends(action, cmd, args, () => store().loading, cmd === 'get_dispensers' ? [] : null);
    expect(store().error).toBeNull();
  });

  it.each(commands)('a refused %s keeps the failure in error and raises it', async (_name, cmd, action) => {
    useDispenserListStore.setState({ dispensers: [pump('A', 1)] });
    setTransport(new FakeTransport().answer(cmd, failure({ message: 'database_error.locked' })));
    await expect(action()).rejects.toBeTruthy();
    expect(store().error).toContain('database_error.locked');
    expect(store().loading).toBe(false);
    expect(store().dispensers.map((d) => d.id)).toEqual(['A']);
  });

  it('a choice list that cannot be read stays empty while the others arrive', async () => {
    const port = { id: 'p1', port_name: '/dev/ttyS0', protocol: 'Gilbarco' };
    setTransport(new FakeTransport().answer('get_dispenser_ports', envelope([port])).answer('get_cameras', failure({ message: 'gone' })));
    await store().loadFormChoices();
    expect(store().ports.map((p) => p.id)).toEqual(['p1']);
    expect(store().cameras).toEqual([]);
  });
});
