// cardApi: one method per command of its area.
import { request } from '@/api/request';
import type { Id, Row } from '@/api/types';

export const cardApi = {
  getCards: <T = unknown>() => request<T>('get_cards'),
  getCardById: <T = unknown>(id: Id, include_nested: boolean = false) => request<T>('get_card_by_id', { id, include_nested }),
  getCardsByClientId: <T = unknown>(id: Id) => request<T>('get_cards_by_client_id', { id }),
  saveCard: <T = unknown>(params: Row) => request<T>('save_card', params),
  deleteCard: <T = unknown>(id: Id) => request<T>('delete_card', { id }),
  getCardsByContractCarId: <T = unknown>(id: Id) => request<T>('get_cards_by_contract_car_id', { id }),
  lookupCardByHwId: <T = unknown>(id: Id) => request<T>('lookup_card_by_hw_id', { id }),
  topupCard: <T = unknown>(params: Row) => request<T>('topup_card', params),
  getCardTopups: <T = unknown>(id: Id) => request<T>('get_card_topups', { id }),

};
