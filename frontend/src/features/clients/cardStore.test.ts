import { beforeEach, describe, expect, it } from 'vitest';
import type { CardEntity } from '@/api/records';
import { setTransport } from '@/app/transport';
import { useCardCommands, useCardStore } from '@/features/clients/cardStore';
import { FakeTransport, envelope, expectSends, failure } from '@/test/fakeTransport';

const card = { id: 'k1', name: 'Card 1', client_id: 'c1' } as unknown as CardEntity;
const commands = () => useCardCommands.getState();

describe('the card commands', () => {
  beforeEach(() => {
    useCardCommands.setState({ loading: false, error: null });
    useCardStore.setState({ items: [], loading: false, error: null });
  });

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['cardsOfClient', () => commands().cardsOfClient('c1'), 'get_cards_by_client_id', { id: 'c1' }],
    ['cardsOfCar', () => commands().cardsOfCar('car1'), 'get_cards_by_contract_car_id', { id: 'car1' }],
    ['saveCard', () => commands().saveCard(card), 'save_card', { id: 'k1', name: 'Card 1' }],
    ['deleteCard', () => commands().deleteCard('k1'), 'delete_card', { id: 'k1' }],
    ['lookupCard', () => commands().lookupCard('04AABB'), 'lookup_card_by_hw_id', { id: '04AABB' }],
    ['topupCard', () => commands().topupCard({ card_id: 'k1', amount: '150.50', comment: 'cash' }), 'topup_card', { card_id: 'k1', amount: '150.50' }],
    ['topupsOfCard', () => commands().topupsOfCard('k1'), 'get_card_topups', { id: 'k1' }],
    ['limitsOfCar', () => commands().limitsOfCar('car1'), 'get_limits_by_contract_car_id', { id: 'car1' }],
    ['deleteLimit', () => commands().deleteLimit('l1'), 'delete_limit', { id: 'l1' }],
    ['limitConsumption', () => commands().limitConsumption('l1'), 'get_limit_consumption', { id: 'l1' }],
    ['findClients', () => commands().findClients('  Petro '), 'get_clients', { rows: 50, sort_field: 'Name', filters: { name: 'Petro' } }],
    ['findClients with no text', () => commands().findClients('  '), 'get_clients', { filters: { name: null } }],
    ['signedContractsOfClient', () => commands().signedContractsOfClient('c1'), 'get_contracts', { rows: 200, filters: { client_id: 'c1', status: 'Active' } }],
  ])('%s sends %s with its arguments and shows loading meanwhile', async (_name, action, cmd, args) => {
    await expectSends(action, cmd, args, () => commands().loading);
    expect(commands().error).toBeNull();
  });

  it('a refused top-up keeps the reason in error and raises it', async () => {
    setTransport(new FakeTransport().answer('topup_card', failure({ message: 'card.blocked' })));
    await expect(commands().topupCard({ card_id: 'k1', amount: '10', comment: '' })).rejects.toBeTruthy();
    expect(commands()).toMatchObject({ loading: false });
    expect(commands().error).toContain('card.blocked');
  });

  it('the card list loads, removes a card, and keeps a failed load in error', async () => {
    const other = { ...card, id: 'k2', name: 'Card 2' };
    setTransport(new FakeTransport().answer('get_cards', envelope([card, other])).answer('delete_card', envelope(null)));
    await useCardStore.getState().load();
    await useCardStore.getState().remove('k1');
    expect(useCardStore.getState().items.map((c) => c.id)).toEqual(['k2']);
    setTransport(new FakeTransport().answer('get_cards', failure({ message: 'database_error.locked' })));
    await expect(useCardStore.getState().load()).rejects.toBeTruthy();
    expect(useCardStore.getState().items.map((c) => c.id)).toEqual(['k2']);
    expect(useCardStore.getState().error).toContain('database_error.locked');
  });
});
