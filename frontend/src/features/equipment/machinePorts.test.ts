import { describe, expect, it } from 'vitest';
import { setTransport } from '@/app/transport';
import { useMachinePortStore } from '@/features/equipment/stores';
import { FakeTransport, expectLoadingWhile, failure, ok } from '@/test/fakeTransport';

describe("the machine's serial ports", () => {
  it('reads the names, and a failed enumeration reads as none', async () => {
    const t = new FakeTransport().answer('get_ports', ok(['/dev/ttyS0', '/dev/ttyUSB0']));
    setTransport(t);
    await expectLoadingWhile(t, () => useMachinePortStore.getState().loading, () => useMachinePortStore.getState().load());
    expect(useMachinePortStore.getState().ports).toEqual(['/dev/ttyS0', '/dev/ttyUSB0']);
    setTransport(new FakeTransport().answer('get_ports', failure({ message: 'io_error' })));
    await useMachinePortStore.getState().load();
    expect(useMachinePortStore.getState()).toMatchObject({ ports: [], loading: false });
  });
});
