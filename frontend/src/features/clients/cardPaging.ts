// The card list is loaded whole and filtered, sorted and paged here, 10 cards a page.
export interface CardRow {
  id?: string | number | null;
  name?: string | null;
  hw_id?: string | null;
  state?: string | null;
  d_end?: string | null;
  balance?: number | string | null;
  reserved?: number | string | null;
  client_id?: string | number | null;
  client?: { name?: string | null; short_name?: string | null } | null;
}

export interface CardQuery {
  search?: string;
  client_id?: string | number | null;
  state?: string | null;
  sortField?: 'name' | 'client' | 'available' | 'state' | 'd_end';
  sortOrder?: 1 | -1;
  page?: number;
}

export const CARD_PAGE_SIZE = 10;

const available = (c: CardRow) => Number(c.balance ?? 0) - Number(c.reserved ?? 0);

export function pageCards(cards: CardRow[], q: CardQuery) {
  const needle = (q.search ?? '').trim().toLowerCase();
  const matches = cards.filter((c) => {
    if (needle) {
      const hay = [c.name, c.hw_id, c.client?.name, c.client?.short_name].map((v) => (v ?? '').toLowerCase());
      if (!hay.some((h) => h.includes(needle))) return false;
    }
    if (q.client_id !== undefined && q.client_id !== null && q.client_id !== '' && c.client_id !== q.client_id) return false;
    if (q.state && c.state !== q.state) return false;
    return true;
  });
  const order = q.sortOrder ?? 1;
  const key = (c: CardRow): string | number => {
    switch (q.sortField ?? 'name') {
      case 'client': return (c.client?.name ?? '').toLowerCase();
      case 'available': return available(c);
      case 'state': return c.state ?? '';
      case 'd_end': return c.d_end ?? '';
      default: return (c.name ?? '').toLowerCase();
    }
  };
  const sorted = matches.slice().sort((a, b) => {
    const x = key(a);
    const y = key(b);
    return (x < y ? -1 : x > y ? 1 : 0) * order;
  });
  const pageCount = Math.max(1, Math.ceil(sorted.length / CARD_PAGE_SIZE));
  const page = Math.min(Math.max(q.page ?? 1, 1), pageCount);
  return { items: sorted.slice((page - 1) * CARD_PAGE_SIZE, page * CARD_PAGE_SIZE), page, pageCount, count: sorted.length };
}
