// The list stores of the catalogue tables: groups, taxes, units and marks.
import { createListStore } from '@/stores/listStore';
import type { GroupDTO, GroupEntity, MarkDTO, MarkEntity, TaxDTO, TaxEntity, UnitDTO, UnitEntity } from '@/api/records';
import { groupApi } from '@/features/catalogue/groupApi';
import { markApi } from '@/features/catalogue/markApi';
import { taxApi } from '@/features/catalogue/taxApi';
import { unitApi } from '@/features/catalogue/unitApi';

export const useGroupStore = createListStore<GroupEntity, GroupDTO>('group-store', {
  load: groupApi.getGroups, save: groupApi.saveGroup, remove: groupApi.deleteGroup,
});
export const useTaxStore = createListStore<TaxEntity, TaxDTO>('tax-store', {
  load: taxApi.getTaxes, save: taxApi.saveTax, remove: taxApi.deleteTax,
});
export const useUnitStore = createListStore<UnitEntity, UnitDTO>('unit-store', {
  load: unitApi.getUnits, save: unitApi.saveUnit, remove: unitApi.deleteUnit,
});
export const useMarkStore = createListStore<MarkEntity, MarkDTO>('mark-store', {
  load: markApi.getMarks, save: markApi.saveMark, remove: markApi.deleteMark,
});
