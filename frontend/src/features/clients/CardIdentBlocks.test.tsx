import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import type { CardEntity, ContractEntity } from '@/api/records';
import { contractApi } from '@/features/contracts/contractApi';
import { useCardIdentStore } from '@/features/clients/cardIdent';
import { useIdentifiedCardContracts } from '@/features/clients/CardIdentBlocks';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useCardIdentStore.getState().reset();
});

const identCard = (id: string) => ({ id, name: `Card ${id}`, hw_id: `HW-${id}`, client_id: `client-${id}` }) as unknown as CardEntity;
const identContract = (id: string) => ({ id, contract_name: `Contract ${id}` }) as unknown as ContractEntity;

/** getContracts answers that the test settles by hand, in the order it chooses. */
function heldContractAnswers() {
  const held: { clientId: unknown; settle: (items: ContractEntity[] | Error) => Promise<void> }[] = [];
  vi.spyOn(contractApi, 'getContracts').mockImplementation(
    (params) =>
      new Promise((resolve, reject) => {
        held.push({
          clientId: params.filters.client_id,
          settle: async (items) => {
            await act(async () => {
              if (items instanceof Error) reject(items);
              else resolve({ items, total: items.length } as never);
              await Promise.resolve();
            });
          },
        });
      }),
  );
  return held;
}

describe('the identified card contracts', () => {
  it('keep only the answer for the card still identified, then tell the sheet', async () => {
    const held = heldContractAnswers();
    const landed: [string, string[]][] = [];
    renderHook(() => useIdentifiedCardContracts((card, list) => landed.push([String(card.id), list.map((c) => String(c.id))])));
    const first = identCard('a');
    const second = identCard('b');
    act(() => useCardIdentStore.getState().setCard(first));
    expect(useCardIdentStore.getState().contractsLoading).toBe(true);
    act(() => useCardIdentStore.getState().setCard(second));
    expect(held.map((h) => h.clientId)).toEqual(['client-a', 'client-b']);

    await held[0].settle([identContract('late')]);
    expect(useCardIdentStore.getState().contracts).toEqual([]);
    await held[1].settle([identContract('b1')]);
    expect(useCardIdentStore.getState()).toMatchObject({ contracts: [identContract('b1')], contractsLoading: false });
    expect(landed).toEqual([['b', ['b1']]]);
  });

  it('load once per identification: the same card read again after a reset loads again', async () => {
    const held = heldContractAnswers();
    const { rerender } = renderHook(() => useIdentifiedCardContracts());
    const card = identCard('c');
    act(() => useCardIdentStore.getState().setCard(card));
    rerender();
    expect(held).toHaveLength(1);
    await held[0].settle([identContract('c1')]);
    act(() => useCardIdentStore.getState().reset());
    act(() => useCardIdentStore.getState().setCard(card));
    expect(held).toHaveLength(2);
  });

  it('a failed load leaves no contracts and stops the loading line', async () => {
    const held = heldContractAnswers();
    renderHook(() => useIdentifiedCardContracts());
    act(() => useCardIdentStore.getState().setCard(identCard('d')));
    await held[0].settle(new Error('offline'));
    expect(useCardIdentStore.getState()).toMatchObject({ contracts: [], contractsLoading: false, phase: 'identified' });
  });

  it('an answer that comes after the sheet closed is dropped', async () => {
    const held = heldContractAnswers();
    renderHook(() => useIdentifiedCardContracts());
    act(() => useCardIdentStore.getState().setCard(identCard('e')));
    act(() => useCardIdentStore.getState().reset());
    await held[0].settle([identContract('e1')]);
    expect(useCardIdentStore.getState()).toMatchObject({ phase: 'idle', contracts: [] });
  });
});
