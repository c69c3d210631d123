// Card and client form rules shared by the screens: the day texts of the forms, the new card,
// the card a form saves, and the client record a form sends.
import type { CardEntity, CardState, ClientDTO, ClientEntity, ClientType } from '@/api/records';

export const CLIENT_TYPES: ClientType[] = ['Juridical', 'Physical', 'Postpayment', 'Prepayment', 'Seller'];
export const CARD_STATES: CardState[] = ['Ready', 'Blocked', 'Pour'];
/** The states a form may choose. */
export const FORM_CARD_STATES: CardState[] = ['Ready', 'Blocked'];
/** Cards a page in the client's cards dialog. */
export const CARD_PAGE_SIZE_IN_DIALOG = 8;

/** "yyyy-MM-dd" of an instant text (its UTC day), or "" without one. */
export function dayOf(value: string | null | undefined): string {
  return value ? value.slice(0, 10) : '';
}

/** The instant a form's day travels as; a value that already holds a time goes unchanged. */
export function dayToInstant(day: string): string {
  return day.includes('T') ? day : `${day}T00:00:00.000Z`;
}

export function addDays(day: string, days: number): string {
  const d = new Date(`${day}T00:00:00.000Z`);
  d.setUTCDate(d.getUTCDate() + days);
  return d.toISOString().slice(0, 10);
}

export interface CardForm {
  name: string;
  hwId: string;
  dBegin: string;
  dEnd: string;
  state: CardState;
  comment: string;
  clientId: string | null;
}

export function newCardForm(today: string, clientId: string | null = null): CardForm {
  return { name: '', hwId: '', dBegin: today, dEnd: addDays(today, 365), state: 'Ready', comment: '', clientId };
}

/** A stored card in the form: Blocked stays Blocked, every other state reads as Ready unless
 *  `keepState` (the Cards screen keeps a Pour until another state is chosen). */
export function cardForm(card: CardEntity, keepState = false): CardForm {
  return {
    name: card.name,
    hwId: card.hw_id ?? '',
    dBegin: dayOf(card.d_begin),
    dEnd: dayOf(card.d_end),
    state: keepState ? card.state : card.state === 'Blocked' ? 'Blocked' : 'Ready',
    comment: card.comment,
    clientId: card.client_id ?? card.client?.id ?? null,
  };
}

/** The record `save_card` receives: the stored card with the form's fields, or a new card
 *  with no money on it (the core never takes balance or reserved from a form). */
export function cardToSave(form: CardForm, stored: CardEntity | null): CardEntity {
  const base: CardEntity = stored ?? {
    id: null,
    device_id: '',
    client_id: null,
    client: null,
    topups: null,
    name: '',
    hw_id: null,
    contract_car_id: null,
    balance: 0,
    reserved: 0,
    d_begin: '',
    d_end: '',
    state: 'Ready',
    comment: '',
    created_at: '',
    updated_at: '',
    deleted_at: null,
    version: 1,
  };
  const hw = form.hwId.trim();
  return {
    ...base,
    client: null,
    topups: null,
    client_id: form.clientId,
    name: form.name.trim(),
    hw_id: hw === '' ? null : hw,
    d_begin: dayToInstant(form.dBegin),
    d_end: dayToInstant(form.dEnd),
    state: form.state,
    comment: form.comment.trim(),
  };
}

export interface ClientForm {
  id: string | null;
  client_type: ClientType;
  name: string;
  name_short: string;
  document_code: string;
  tax_code: string;
  contact: string;
  address: string;
  bank: string;
  login: string;
  password: string;
}

export function newClientForm(): ClientForm {
  return {
    id: null,
    client_type: 'Juridical',
    name: '',
    name_short: '',
    document_code: '',
    tax_code: '',
    contact: '',
    address: '',
    bank: '',
    login: '',
    password: '',
  };
}

/** A stored client in the form; the password is never shown back and starts empty. */
export function clientForm(c: ClientEntity): ClientForm {
  return {
    id: c.id ?? null,
    client_type: c.client_type,
    name: c.name,
    name_short: c.name_short,
    document_code: c.document_code ?? '',
    tax_code: c.tax_code ?? '',
    contact: c.contact ?? '',
    address: c.address ?? '',
    bank: c.bank ?? '',
    login: c.login,
    password: '',
  };
}

export type ClientErrors = Partial<Record<'name' | 'name_short' | 'login' | 'password', string>>;

/** A new client needs a password of 6 or more characters; an edit may leave it empty (kept). */
export function validateClient(f: ClientForm): ClientErrors {
  const e: ClientErrors = {};
  if (!f.name.trim()) e.name = 'client.name_required';
  if (!f.name_short.trim()) e.name_short = 'client.name_short_required';
  if (f.login.trim().length < 3) e.login = 'client.login_required';
  if ((f.id === null || f.password !== '') && f.password.length < 6) e.password = 'client.password_required';
  return e;
}

const orNull = (s: string) => (s.trim() === '' ? null : s.trim());

/** The record `save_client` receives; an empty password is sent as null (the stored one stays). */
export function clientToSave(f: ClientForm): ClientDTO {
  return {
    id: f.id,
    client_type: f.client_type,
    name: f.name.trim(),
    name_short: f.name_short.trim(),
    document_code: orNull(f.document_code),
    address: orNull(f.address),
    tax_code: orNull(f.tax_code),
    bank: orNull(f.bank),
    contact: orNull(f.contact),
    login: f.login.trim(),
    password: f.password === '' ? null : f.password,
  };
}
