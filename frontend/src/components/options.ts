// Fixed option lists that forms offer; labels that are catalogue keys are translated where shown.
export interface Option<V = string> {
  value: V;
  label: string;
}

const keyed = (group: string, values: string[]): Option[] => values.map((v) => ({ value: v, label: `lists.${group}.${v}` }));

export const GROUP_TYPES = keyed('group_type', ['No', 'Client', 'Product', 'Idcard']);
export const CAMERA_TYPES = keyed('camera_type', ['Blocked', 'Local', 'NetworkJpeg', 'NetworkMjpeg']);
export const DISPENSER_STATES = keyed('dispenser_state', ['Active', 'Blocked', 'Inactive']);
export const ORDER_TYPES = keyed('order_type', ['Income', 'Outcome', 'Sale', 'SaleDispenser', 'Returns']);
export const DISPENSER_PROTOCOLS: Option[] = [
  { value: 'BlueSky', label: 'BlueSky' },
  { value: 'Korvane', label: 'Korvane' },
  { value: 'Shelf', label: 'Shelf' },
  { value: 'Sanki', label: 'SANKI' },
  { value: 'Genuine', label: 'GENUINE' },
  { value: 'Azt', label: 'АЗТ 2.0' },
];
export const PORT_SPEEDS: Option<number>[] = [4800, 9600, 19200, 38400, 57600, 115200].map((v) => ({ value: v, label: String(v) }));
export const TANK_TYPES: Option[] = [
  { value: 'Korvane', label: 'Korvane' },
  { value: 'Arrow', label: 'Arrow' },
];
