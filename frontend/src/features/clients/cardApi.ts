// cardApi: one method per command of its area, each with its argument and reply records.
import { request } from '@/api/request';
import type { Id, Ignored } from '@/api/types';
import type { CardEntity, CardTopupEntity, TopupCardDTO } from '@/api/records';

export const cardApi = {
  getCards: () => request<CardEntity[]>('get_cards'),
  getCardById: (id: Id) => request<CardEntity>('get_card_by_id', { id }),
  getCardsByClientId: (id: Id) => request<CardEntity[]>('get_cards_by_client_id', { id }),
  saveCard: (params: CardEntity) => request<CardEntity>('save_card', params),
  deleteCard: (id: Id) => request<Ignored>('delete_card', { id }),
  getCardsByContractCarId: (id: Id) => request<CardEntity[]>('get_cards_by_contract_car_id', { id }),
  lookupCardByHwId: (id: string) => request<CardEntity>('lookup_card_by_hw_id', { id }),
  topupCard: (params: TopupCardDTO) => request<CardEntity>('topup_card', params),
  getCardTopups: (id: Id) => request<CardTopupEntity[]>('get_card_topups', { id }),
};
