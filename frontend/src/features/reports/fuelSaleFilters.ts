// The fuel sales report's filters without the screen: the dialog's form and the core's filter it
// becomes (blank fields left out).
import type { FuelingOrderFilter, FuelingType, PresetType } from '@/api/records';
import { EMPTY_DATE_FILTER, dateFilterRange, type DateFilterValue } from '@/features/reports/ui/ShiftOrRange';
import type { Period } from '@/features/reports/period/periodModel';

export interface Form {
  title: string;
  id: string;
  order_item_id: string;
  nozzle_id: string;
  fueling_type: FuelingType | '';
  preset_type: PresetType | '';
  created: DateFilterValue;
  moved: DateFilterValue;
}
export const EMPTY_FORM: Form = { title: '', id: '', order_item_id: '', nozzle_id: '', fueling_type: '', preset_type: '', created: EMPTY_DATE_FILTER, moved: EMPTY_DATE_FILTER };

const rangeOf = (p: Period | null): [string, string] | null => (p ? [p.from, p.to] : null);

export function filtersOf(f: Form): FuelingOrderFilter {
  return {
    id: f.id.trim() || null,
    order_item_id: f.order_item_id.trim() || null,
    nozzle_id: f.nozzle_id || null,
    d_created: rangeOf(dateFilterRange(f.created)),
    d_move: rangeOf(dateFilterRange(f.moved)),
    fueling_type: f.fueling_type || null,
    preset_type: f.preset_type || null,
    title: f.title.trim() || null,
  };
}

export const isEmptyFilter = (f: FuelingOrderFilter) => Object.values(f).every((v) => v === null || v === undefined);
