import { describe, expect, it } from 'vitest';
import { pageCards, type CardRow } from '@/features/clients/cardPaging';

describe('card list', () => {
  it('pages cards locally: search in the client short name, clamped page', () => {
    const cards: CardRow[] = Array.from({ length: 12 }, (_, i) => ({
      id: i,
      name: `card ${String(i).padStart(2, '0')}`,
      client: { name: 'Fleet', short_name: 'XAB Ltd' },
    }));
    cards.push({ id: 99, name: 'other', client: { name: 'Other', short_name: 'O' } });
    const page = pageCards(cards, { search: 'ab', page: 3 });
    expect(page).toMatchObject({ page: 2, pageCount: 2, count: 12 });
    expect(page.items.map((c) => c.id)).toEqual([10, 11]);
    expect(pageCards([], {})).toMatchObject({ page: 1, pageCount: 1 });
  });
});
