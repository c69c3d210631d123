// The discount list store.
import { createListStore } from '@/stores/listStore';
import type { DiscountDTO, DiscountEntity } from '@/api/records';
import { discountApi } from '@/features/discounts/discountApi';

export const useDiscountStore = createListStore<DiscountEntity, DiscountDTO>('discount-store', {
  load: discountApi.getDiscounts, save: discountApi.saveDiscount, remove: discountApi.deleteDiscount,
});
