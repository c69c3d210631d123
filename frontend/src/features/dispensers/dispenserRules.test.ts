import { describe, expect, it } from 'vitest';
import type { DispenserEntity } from '@/api/records';
import {
  addressConflicts, matchesDispenserFilter, nextConnectorAddress, nozzleAddressCeiling, pumpAnswerOf, type DispenserFilter,
} from '@/features/dispensers/dispenserRules';

function dispenser(id: string, protocol: string, base: number, nozzles: number[], type = 'FuelLiquid'): DispenserEntity {
  return {
    id,
    name: id,
    base_address: base,
    port_id: `p-${protocol}`,
    port: { id: `p-${protocol}`, protocol, port_name: '/dev/x', port_speed: 9600 },
    nozzles: nozzles.map((address, i) => ({ id: `${id}-${i}`, address, dispenser_id: id })),
    dispenser_type: type,
  } as unknown as DispenserEntity;
}

describe('nozzle address ceiling', () => {
  it.each([
    ['Sanki', 9],
    ['Genuine', 99],
    ['Azt', 225],
    ['BlueSky', 255],
    [null, 255],
  ])('%s takes addresses up to %i', (protocol, ceiling) => {
    expect(nozzleAddressCeiling(protocol)).toBe(ceiling);
  });
});

describe('address conflicts', () => {
  it('finds shared nozzle addresses on a non-Sanki port and shared base addresses on any port', () => {
    const conflicts = addressConflicts([
      dispenser('a', 'BlueSky', 1, [3]),
      dispenser('b', 'BlueSky', 2, [3, 4]),
      dispenser('s1', 'Sanki', 1, [1]),
      dispenser('s2', 'Sanki', 2, [1]),
      dispenser('s3', 'Sanki', 2, [2]),
      dispenser('ev', 'BlueSky', 2, [4], 'EvCharger'),
    ]);
    expect(conflicts.get('a')).toEqual({ address: 3, ids: ['a', 'b'] });
    expect(conflicts.get('b')).toEqual({ address: 3, ids: ['a', 'b'] });
    expect(conflicts.has('s1')).toBe(false);
    expect(conflicts.get('s2')).toEqual({ address: 2, ids: ['s2', 's3'] });
    expect(conflicts.has('ev')).toBe(false);
  });
});

describe('a new connector address', () => {
  it.each([
    [[], 1],
    [[dispenser('a', 'BlueSky', 1, [3, 7])], 8],
    [[dispenser('a', 'BlueSky', 1, [255])], 255],
  ] as const)('after %j is %i', (dispensers, address) => {
    expect(nextConnectorAddress([...dispensers])).toBe(address);
  });
});

describe('pump answers', () => {
  it.each([
    [{ DispenserSerial: { BS: [{ address: 1, nozzle: 'n1' }, { ReadSoftwareVersion: '2.07' }] } }, { nozzleId: 'n1', side: null, name: 'ReadSoftwareVersion', value: '2.07' }],
    [{ DispenserSerial: { SH: [{ address: 1, nozzle: null, side: 'd1' }, 'StopFueling'] } }, { nozzleId: null, side: 'd1', name: 'StopFueling', value: null }],
    [{ ActiveOrder: {} }, null],
    [null, null],
  ])('reads %j', (payload, expected) => {
    expect(pumpAnswerOf(payload)).toEqual(expected);
  });
});

describe('dispenser filter', () => {
  const pump = { ...dispenser('Колонка Север', 'BlueSky', 1, [1]), state: 'Blocked', camera_id: 'cam-1' } as DispenserEntity;
  const bare = { ...pump, camera_id: null, camera: null } as DispenserEntity;
  it.each<[string, DispenserEntity, DispenserFilter, boolean]>([
    ['no filter keeps all', pump, {}, true],
    ['search ignores case', pump, { search: 'север' }, true],
    ['search that is not in the name', pump, { search: 'юг' }, false],
    ['matching state', pump, { state: 'Blocked' }, true],
    ['other state', pump, { state: 'Active' }, false],
    ['with a camera asked, has one', pump, { has_camera: 'yes' }, true],
    ['without a camera asked, has one', pump, { has_camera: 'no' }, false],
    ['without a camera asked, has none', bare, { has_camera: 'no' }, true],
    ['all conditions must hold', bare, { search: 'колонка', state: 'Blocked', has_camera: 'yes' }, false],
  ])('%s', (_name, d, filter, kept) => {
    expect(matchesDispenserFilter(d, filter)).toBe(kept);
  });
});
