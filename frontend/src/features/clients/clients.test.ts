import { describe, expect, it } from 'vitest';
import { pageCards, type CardRow } from '@/features/clients/cardPaging';
import { createWedgeReader, identErrorKey, READER_PAUSE_MS } from '@/features/clients/cardIdent';
import { cardForm, cardToSave, clientForm, clientToSave, newClientForm, validateClient } from '@/features/clients/cardModel';
import { clientFilters } from '@/features/clients/stores';
import type { CardEntity, ClientEntity } from '@/api/records';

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


/** Timers run by hand: `advance(ms)` fires the ones that are due. */
function manualTimers() {
  let now = 0;
  let next = 1;
  const due = new Map<number, { at: number; fn: () => void }>();
  return {
    set: (fn: () => void, ms: number) => {
      const id = next++;
      due.set(id, { at: now + ms, fn });
      return id;
    },
    clear: (h: unknown) => void due.delete(h as number),
    advance(ms: number) {
      now += ms;
      for (const [id, t] of [...due]) {
        if (t.at <= now) {
          due.delete(id);
          t.fn();
        }
      }
    },
  };
}

describe('keyboard-wedge card reader', () => {
  const typed = (reader: ReturnType<typeof createWedgeReader>, text: string, tag = 'BODY') => {
    let prevented = 0;
    for (const key of text) reader.key({ key, targetTag: tag, preventDefault: () => (prevented += 1) });
    return prevented;
  };

  it('a pause after six characters looks up exactly those six', () => {
    const timers = manualTimers();
    const seen: string[] = [];
    const reader = createWedgeReader((t) => seen.push(t), timers);
    expect(typed(reader, '0000FF')).toBe(6);
    timers.advance(READER_PAUSE_MS - 1);
    expect(seen).toEqual([]);
    timers.advance(1);
    expect(seen).toEqual(['0000FF']);
    timers.advance(1000);
    expect(seen).toEqual(['0000FF']);
  });

  it('Enter ends the number at once; keys typed into fields and blank numbers are not taken', () => {
    const timers = manualTimers();
    const seen: string[] = [];
    const reader = createWedgeReader((t) => seen.push(t), timers);
    typed(reader, 'AB12');
    reader.key({ key: 'Enter', targetTag: 'BODY', preventDefault: () => undefined });
    expect(typed(reader, 'typed', 'INPUT')).toBe(0);
    typed(reader, 'x', 'textarea');
    typed(reader, '   ');
    reader.key({ key: 'Shift', targetTag: 'BODY', preventDefault: () => undefined });
    timers.advance(READER_PAUSE_MS);
    expect(seen).toEqual(['AB12']);
  });
});

describe('identification failures', () => {
  it.each([
    ['db_data_not_found.card_not_found_by_hw_id', 'card_ident.error.card_not_found_by_hw_id'],
    ['db_data_not_found.card_not_found', 'card_ident.error.card_not_found'],
    ['dispenser_error.card_blocked', 'card_ident.error.card_blocked'],
    ['validation_error.card_expired', 'card_ident.error.card_expired'],
    ['', 'card_ident.error.read_failed'],
    ['something else', null],
  ])('%s', (reason, key) => {
    expect(identErrorKey(reason)).toBe(key);
  });
});

describe('client and card forms', () => {
  const stored: ClientEntity = {
    id: 'c1', device_id: 'd', cards: null, client_type: 'Seller', name: 'N', name_short: 'S', login: 'log',
    password: null, created_at: '', updated_at: '', deleted_at: null, version: 3, tax_code: null,
  };

  it('the password is never shown back and an empty one keeps the stored password', () => {
    const form = clientForm(stored);
    expect(form.password).toBe('');
    expect(validateClient(form)).toEqual({});
    expect(clientToSave(form).password).toBeNull();
    expect(clientToSave({ ...form, password: 'n3w-Secret' }).password).toBe('n3w-Secret');
    expect(validateClient({ ...form, password: '12345' }).password).toBe('client.password_required');
    expect(validateClient({ ...newClientForm(), name: 'a', name_short: 'b', login: 'abc' }).password).toBe('client.password_required');
    expect(clientToSave({ ...form, bank: '  ' }).bank).toBeNull();
  });

  it('a saved card keeps its money and contract car; a new one carries none', () => {
    const card = {
      id: 'k', device_id: 'd', client_id: 'c1', name: 'Old', hw_id: 'X', contract_car_id: 'car', balance: '40',
      reserved: '5', d_begin: '2026-01-01T00:00:00Z', d_end: '2027-01-01T00:00:00Z', state: 'Pour', comment: '',
      created_at: '', updated_at: '', deleted_at: null, version: 2,
    } as CardEntity;
    expect(cardForm(card).state).toBe('Ready');
    expect(cardForm(card, true).state).toBe('Pour');
    const saved = cardToSave({ ...cardForm(card), name: ' New ', hwId: ' ', dEnd: '2027-02-01' }, card);
    expect(saved).toMatchObject({ name: 'New', hw_id: null, balance: '40', reserved: '5', contract_car_id: 'car', d_end: '2027-02-01T00:00:00.000Z' });
    const fresh = cardToSave({ ...cardForm(card), clientId: 'c9' }, null);
    expect(fresh).toMatchObject({ id: null, balance: 0, reserved: 0, client_id: 'c9', contract_car_id: null });
  });

  it('the tax code filter asks for clients with or without one', () => {
    expect(clientFilters(' Ab ', null, 'with')).toMatchObject({ name: 'Ab', tax_code: 'not_null' });
    expect(clientFilters('', 'Seller', 'without')).toMatchObject({ name: null, client_type: 'Seller', tax_code: 'is_null' });
    expect(clientFilters('', null, null).tax_code).toBeNull();
  });
});
