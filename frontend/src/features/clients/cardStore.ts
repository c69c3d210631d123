// The card stores: the card list, and the card and limit commands whose answers the dialogs keep
// themselves (a client's or a car's cards, a top-up, a card read at a reader, a car's limits).
import { createCommandStore } from '@/stores/commandStore';
import { createListStore } from '@/stores/listStore';
import type { Id } from '@/api/types';
import type { CardEntity, LimitDTO, TopupCardDTO } from '@/api/records';
import { cardApi } from '@/features/clients/cardApi';
import { clientApi } from '@/features/clients/clientApi';
import { limitApi } from '@/features/clients/limitApi';
import { contractApi } from '@/features/contracts/contractApi';

export const useCardStore = createListStore<CardEntity, CardEntity>('card-store', {
  load: cardApi.getCards, save: cardApi.saveCard, remove: cardApi.deleteCard,
});

export const useCardCommands = createCommandStore({
  cardsOfClient: (clientId: Id) => cardApi.getCardsByClientId(clientId),
  cardsOfCar: (carId: Id) => cardApi.getCardsByContractCarId(carId),
  saveCard: (card: CardEntity) => cardApi.saveCard(card),
  deleteCard: (id: Id) => cardApi.deleteCard(id),
  lookupCard: (hwId: string) => cardApi.lookupCardByHwId(hwId),
  topupCard: (params: TopupCardDTO) => cardApi.topupCard(params),
  topupsOfCard: (cardId: Id) => cardApi.getCardTopups(cardId),
  limitsOfCar: (carId: Id) => limitApi.getLimitsByContractCarId(carId),
  saveLimit: (limit: LimitDTO) => limitApi.saveLimit(limit),
  deleteLimit: (id: Id) => limitApi.deleteLimit(id),
  limitConsumption: (limitId: Id) => limitApi.getLimitConsumption(limitId),
  /** The first 50 clients by name whose name holds the text (all of them for an empty text). */
  findClients: (text: string) =>
    clientApi.getClients({
      first: 0,
      rows: 50,
      page: 1,
      sort_field: 'Name',
      sort_order: 'Asc',
      filters: { name: text.trim() === '' ? null : text.trim() },
    }),
  /** The client's signed contracts (up to 200), by id. */
  signedContractsOfClient: contractApi.getContractsByClientId,
});
