// The card dialogs shared by the client and card screens: the card form, the client picker and
// the client's cards dialog.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, CardState, ClientEntity } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatListDate, formatMoneyWithUnit } from '@/lib/format';
import { useCardCommands } from '@/features/clients/cardStore';
import { TopupDialog, TopupHistory } from '@/features/clients/cardTopup';
import {
  CARD_PAGE_SIZE_IN_DIALOG, cardForm, cardToSave, FORM_CARD_STATES, newCardForm, type CardForm,
} from '@/features/clients/cardModel';

const today = () => new Date().toISOString().slice(0, 10);

export function StateBadge({ state }: { state: CardState }) {
  const { t } = useTranslation();
  return <span className={`kv-badge kv-card-state-${state}`}>{t(`card.state.${state}`)}</span>;
}

// ---- Client picker ----

export function ClientPicker({ value, onChange, disabled }: { value: string | null; onChange: (id: string | null, client: ClientEntity | null) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const [clients, setClients] = useState<ClientEntity[]>([]);
  const [search, setSearch] = useState('');
  const [failed, setFailed] = useState(false);
  const [loading, setLoading] = useState(false);
  const load = useCallback((text: string) => {
    setLoading(true);
    setFailed(false);
    useCardCommands
      .getState()
      .findClients(text)
      .then((r) => setClients(r?.items ?? []))
      .catch(() => setFailed(true))
      .finally(() => setLoading(false));
  }, []);
  useEffect(() => {
    const timer = setTimeout(() => load(search), 300);
    return () => clearTimeout(timer);
  }, [search, load]);
  return (
    <div className="kv-client-picker">
      <InputText
        aria-label={t('client.choose')}
        placeholder={t('client.choose')}
        value={search}
        disabled={disabled}
        onChange={(e) => setSearch(e.target.value)}
      />
      {loading && <small>{search.trim() ? t('client.searching') : t('client.loading_clients')}</small>}
      {failed && (
        <small>
          {t('client.load_failed')} <Button type="button" text label={t('client.retry')} onClick={() => load(search)} />
        </small>
      )}
      <select
        aria-label={t('card.client')}
        value={value ?? ''}
        disabled={disabled}
        onChange={(e) => {
          const id = e.target.value || null;
          onChange(id, clients.find((c) => c.id === id) ?? null);
        }}
      >
        <option value="">{value ? t('client.clear_choice') : t('client.choose')}</option>
        {value && !clients.some((c) => c.id === value) && <option value={value}>{value}</option>}
        {clients.map((c) => (
          <option key={c.id ?? c.login} value={c.id ?? ''}>
            {c.name} · {t(`client.type.${c.client_type}`)}
          </option>
        ))}
      </select>
      {!loading && !failed && clients.length === 0 && (
        <small>{search.trim() ? t('client.no_clients_found_for', { query: search.trim() }) : t('client.not_found')}</small>
      )}
    </div>
  );
}

// ---- Card form ----

interface CardFormProps {
  card: CardEntity | null;
  clientId?: string | null;
  /** The client is chosen in the form (Cards screen) rather than given (client's dialog). */
  pickClient?: boolean;
  keepState?: boolean;
  onClose: () => void;
  onSaved: (card: CardEntity) => void;
}

export function CardFormDialog({ card, clientId = null, pickClient = false, keepState = false, onClose, onSaved }: CardFormProps) {
  const { t } = useTranslation();
  const [form, setForm] = useState<CardForm>(() => (card ? cardForm(card, keepState) : newCardForm(today(), clientId)));
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<CardForm>) => setForm((f) => ({ ...f, ...patch }));
  const states = keepState && card && !FORM_CARD_STATES.includes(card.state) ? [...FORM_CARD_STATES, card.state] : FORM_CARD_STATES;
  const save = () => {
    if (!form.name.trim()) return;
    setBusy(true);
    useCardCommands
      .getState()
      .saveCard(cardToSave(form, card))
      .then((saved) => {
        showSuccessToast(card ? 'success.data_updated' : 'success.data_created');
        onSaved(saved);
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <Dialog visible onHide={onClose} header={t(card ? 'card.edit' : 'card.add')} modal className="kv-form-dialog">
      {pickClient && (
        <div className="kv-field">
          <span>{t('card.client')}</span>
          <ClientPicker value={form.clientId} onChange={(id) => set({ clientId: id })} />
        </div>
      )}
      <label className="kv-field">
        <span>{t('card.name')} *</span>
        <InputText
          name="card_name"
          value={form.name}
          onChange={(e) => set({ name: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter') save();
          }}
        />
        {!form.name.trim() && <small className="kv-field-error">{t('card.name_required')}</small>}
      </label>
      <label className="kv-field">
        <span>
          {t('card.hw_id')} <small>({t('card.hw_id_hint')})</small>
        </span>
        <InputText name="card_hw_id" placeholder="A1B2C3D4" style={{ fontFamily: 'monospace' }} value={form.hwId} onChange={(e) => set({ hwId: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.valid_from')}</span>
        <input type="date" name="card_d_begin" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.valid_to')}</span>
        <input type="date" name="card_d_end" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('card.state_label')}</span>
        <select name="card_state" value={form.state} onChange={(e) => set({ state: e.target.value as CardState })}>
          {states.map((s) => (
            <option key={s} value={s}>
              {t(`card.state.${s}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        <span>{t('card.comment')}</span>
        <InputText name="card_comment" value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
      </label>
      {card?.id && <TopupHistory cardId={card.id} compact />}
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t(card ? 'control.save' : 'card.create')} disabled={busy || !form.name.trim()} onClick={save} />
      </div>
    </Dialog>
  );
}

// ---- The client's cards ----

export function ClientCardsDialog({ client, onClose }: { client: ClientEntity; onClose: () => void }) {
  const { t } = useTranslation();
  const [cards, setCards] = useState<CardEntity[]>([]);
  const [page, setPage] = useState(1);
  const [editing, setEditing] = useState<CardEntity | 'new' | null>(null);
  const deleting = useDeleteWithConfirm<CardEntity>((c) => {
    if (c.id)
      useCardCommands
        .getState()
        .deleteCard(c.id)
        .then(load)
        .catch((e: unknown) => console.warn('delete card', e));
  });
  const [topping, setTopping] = useState<CardEntity | null>(null);
  const clientId = client.id ?? null;
  const load = useCallback(() => {
    if (!clientId) return;
    useCardCommands
      .getState()
      .cardsOfClient(clientId)
      .then((r) => setCards(r ?? []))
      .catch((e: unknown) => console.warn('client cards', e));
  }, [clientId]);
  useEffect(load, [load]);
  const pages = Math.max(1, Math.ceil(cards.length / CARD_PAGE_SIZE_IN_DIALOG));
  const shown = cards.slice((page - 1) * CARD_PAGE_SIZE_IN_DIALOG, page * CARD_PAGE_SIZE_IN_DIALOG);
  return (
    <Dialog
      visible
      onHide={onClose}
      header={t('card.manage_title', { name: client.name })}
      modal
      style={{ width: 'min(760px, 96vw)' }}
      footer={
        <div>
          <Button type="button" label={t('card.add')} onClick={() => setEditing('new')} />
          <Button type="button" outlined label={t('common.close')} onClick={onClose} />
        </div>
      }
    >
      <p>{t('card.manage_subtitle')}</p>
      {cards.length === 0 ? (
        <div>{t('card.no_cards')}</div>
      ) : (
        <ul className="kv-card-list">
          {shown.map((c) => (
            <li key={c.id ?? c.name} data-testid="client-card">
              <strong>{c.name}</strong> · {c.hw_id ? <code>{c.hw_id}</code> : <em>{t('card.hw_id_missing')}</em>} ·{' '}
              {formatListDate(c.d_begin)} – {formatListDate(c.d_end)} · <StateBadge state={c.state} /> ·{' '}
              <span data-testid="card-balance">{formatMoneyWithUnit(c.balance, 2)}</span>
              <Button type="button" text label={t('card.topup')} onClick={() => setTopping(c)} />
              <Button type="button" text icon="pi pi-pencil" aria-label={t('control.edit')} onClick={() => setEditing(c)} />
              <Button type="button" text icon="pi pi-trash" aria-label={t('control.delete')} onClick={() => deleting.ask(c)} />
            </li>
          ))}
        </ul>
      )}
      {cards.length > CARD_PAGE_SIZE_IN_DIALOG && (
        <div className="kv-pager">
          <Button type="button" text icon="pi pi-angle-left" disabled={page <= 1} onClick={() => setPage(page - 1)} />
          {t('card.page_info', { page, pages, count: cards.length })}
          <Button type="button" text icon="pi pi-angle-right" disabled={page >= pages} onClick={() => setPage(page + 1)} />
        </div>
      )}
      {editing && (
        <CardFormDialog
          card={editing === 'new' ? null : editing}
          clientId={clientId}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            load();
          }}
        />
      )}
      {topping && (
        <TopupDialog
          card={topping}
          onClose={() => setTopping(null)}
          onDone={() => {
            setTopping(null);
            load();
          }}
        />
      )}
      <DeleteConfirmDialog
        state={deleting}
        title={t('card.delete_card')}
        question={(c) => t('card.delete_card_confirmation', { name: c.name })}
      />
    </Dialog>
  );
}
