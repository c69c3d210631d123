// cardApi: one method per command of its area, each with its argument and reply records.
import { invoke } from '@/api/request';
import type { Id } from '@/api/types';
import type { CardEntity, TopupCardDTO } from '@/api/records';

export const cardApi = {
  getCards: () => invoke('get_cards'),
  getCardById: (id: Id) => invoke('get_card_by_id', { id: String(id) }),
  getCardsByClientId: (id: Id) => invoke('get_cards_by_client_id', { id: String(id) }),
  saveCard: (params: CardEntity) => invoke('save_card', params),
  deleteCard: (id: Id) => invoke('delete_card', { id: String(id) }),
  getCardsByContractCarId: (id: Id) => invoke('get_cards_by_contract_car_id', { id: String(id) }),
  lookupCardByHwId: (id: string) => invoke('lookup_card_by_hw_id', { id: String(id) }),
  topupCard: (params: TopupCardDTO) => invoke('topup_card', params),
  getCardTopups: (id: Id) => invoke('get_card_topups', { id: String(id) }),
};
