// The card form shared by the client and card screens, and a card's state badge. The client
// picker and the client's cards dialog are in files of their own.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, CardState } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useCardCommands } from '@/features/clients/cardStore';
import { TopupDialog, TopupHistory } from '@/features/clients/cardTopup';
import { ClientPicker } from '@/features/clients/ClientPicker';
import { cardForm, cardToSave, FORM_CARD_STATES, newCardForm, type CardForm } from '@/features/clients/cardModel';

const today = () => new Date().toISOString().slice(0, 10);

export function StateBadge({ state }: { state: CardState }) {
  const { t } = useTranslation();
  return <span className={`kv-badge kv-card-state-${state}`}>{t(`card.state.${state}`)}</span>;
}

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

/** The card form and the top-up a card list opens (`editing`, `topping`): each, once done, closes
 *  and reloads the list. `form` says how the form opens: for one client, or with a client picker. */
export function CardListDialogs({
  editing,
  topping,
  form,
  onCloseEditing,
  onCloseTopping,
  reload,
}: {
  editing: CardEntity | 'new' | null;
  topping: CardEntity | null;
  form: Pick<CardFormProps, 'clientId' | 'pickClient' | 'keepState'>;
  onCloseEditing: () => void;
  onCloseTopping: () => void;
  reload: () => void;
}) {
  return (
    <>
      {editing && (
        <CardFormDialog
          card={editing === 'new' ? null : editing}
          {...form}
          onClose={onCloseEditing}
          onSaved={() => {
            onCloseEditing();
            reload();
          }}
        />
      )}
      {topping && (
        <TopupDialog
          card={topping}
          onClose={onCloseTopping}
          onDone={() => {
            onCloseTopping();
            reload();
          }}
        />
      )}
    </>
  );
}
