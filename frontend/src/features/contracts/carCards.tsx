// The cards bound to a contract car: top-up, unbinding, and binding an existing card of the
// contract's client or a new one.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, ContractCarEntity, ContractEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useCardCommands } from '@/features/clients/cardStore';
import { TopupDialog, type TopupTexts } from '@/features/clients/cardTopup';
import { bindableCards, cardBoundTo, newCarCard, newCardForCar, type NewCarCard } from '@/features/contracts/carModel';
import { shownDay, today } from '@/features/contracts/contractModel';
import { formatMoneyWithUnit } from '@/lib/format';

const CONTRACT_TOPUP_TEXTS: TopupTexts = {
  title: 'contract.topup_title',
  amount: 'contract.topup_amount',
  comment: 'contract.topup_comment',
  commentPlaceholder: 'contract.topup_comment_placeholder',
  done: 'contract.topup_done',
  showName: true,
};

function BindCardDialog({ contract, car, onClose, onBound }: { contract: ContractEntity; car: ContractCarEntity; onClose: () => void; onBound: () => void }) {
  const { t } = useTranslation();
  const clientId = contract.client?.id ?? '';
  const carId = car.id ?? '';
  const [tab, setTab] = useState<'existing' | 'create'>('existing');
  const [candidates, setCandidates] = useState<CardEntity[] | null>(null);
  const [form, setForm] = useState<NewCarCard>(() => newCarCard(today()));
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<NewCarCard>) => setForm((f) => ({ ...f, ...patch }));
  useEffect(() => {
    useCardCommands
      .getState()
      .cardsOfClient(clientId)
      .then((cards) => setCandidates(bindableCards(cards ?? [], carId)))
      .catch((e: unknown) => {
        setCandidates([]);
        showErrorToast(failureText(e));
      });
  }, [clientId, carId]);
  const bind = (card: CardEntity) =>
    useCardCommands
      .getState()
      .saveCard(cardBoundTo(card, carId))
      .then(() => {
        showSuccessToast('contract.card_bound');
        onBound();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  const create = () => {
    setBusy(true);
    useCardCommands
      .getState()
      .saveCard(newCardForCar(form, clientId, carId))
      .then(() => {
        showSuccessToast('contract.card_created_bound');
        onBound();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <Dialog visible onHide={onClose} header={t('contract.bind_card')} modal className="kv-form-dialog">
      <div role="tablist" className="kv-tabs">
        {(['existing', 'create'] as const).map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
            {t(k === 'existing' ? 'contract.existing_cards' : 'contract.create_card')}
          </button>
        ))}
      </div>
      {tab === 'existing' && candidates !== null &&
        (candidates.length > 0 ? (
          <ul className="kv-plain-list" data-testid="bindable-cards">
            {candidates.map((c) => (
              <li key={c.id ?? c.name}>
                <button type="button" className="kv-link" onClick={() => void bind(c)}>
                  {c.name}
                </button>{' '}
                <small>
                  {c.hw_id ?? <em>{t('contract.hw_not_set')}</em>} · {shownDay(c.d_begin)} – {shownDay(c.d_end)} · {t(`card.state.${c.state}`)}
                </small>
              </li>
            ))}
          </ul>
        ) : (
          <div>
            <p>{t('contract.no_bindable_cards')}</p>
            <Button type="button" outlined label={t('contract.create_card')} onClick={() => setTab('create')} />
          </div>
        ))}
      {tab === 'create' && (
        <div data-testid="new-car-card">
          <label className="kv-field">
            <span>{t('contract.card_name')} *</span>
            <InputText name="card_name" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_hw_id')}</span>
            <InputText name="card_hw_id" className="kv-mono" value={form.hwId} onChange={(e) => set({ hwId: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_valid_from')}</span>
            <input type="date" name="card_d_begin" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_valid_to')}</span>
            <input type="date" name="card_d_end" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_comment')}</span>
            <InputText name="card_comment" value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
          </label>
          <div className="kv-form-buttons">
            <Button type="button" label={t('contract.create_and_bind')} disabled={busy || !form.name.trim()} onClick={create} />
          </div>
        </div>
      )}
    </Dialog>
  );
}

export function CarCards({ contract, car, cards, reload, replaceCard }: {
  contract: ContractEntity;
  car: ContractCarEntity;
  cards: CardEntity[];
  reload: () => void;
  replaceCard: (card: CardEntity) => void;
}) {
  const { t } = useTranslation();
  const [binding, setBinding] = useState(false);
  const [toppingUp, setToppingUp] = useState<CardEntity | null>(null);
  const unbind = (card: CardEntity) =>
    useCardCommands
      .getState()
      .saveCard(cardBoundTo(card, null))
      .then(() => {
        showSuccessToast('contract.card_unbound');
        reload();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  return (
    <section data-testid="car-cards">
      <h5>{t('contract.cards_section')}</h5>
      {cards.length === 0 ? (
        <p>{t('contract.no_bound_cards')}</p>
      ) : (
        <ul className="kv-plain-list">
          {cards.map((c) => (
            <li key={c.id ?? c.name} data-testid="bound-card">
              {c.name} <small className="kv-mono">{c.hw_id ?? ''}</small>{' '}
              <span className={c.state === 'Ready' ? 'kv-badge' : 'kv-badge kv-badge-danger'}>{t(`card.state.${c.state}`)}</span>{' '}
              <small data-testid="card-balance">{formatMoneyWithUnit(c.balance)}</small>{' '}
              <Button type="button" text label={t('contract.topup_card')} onClick={() => setToppingUp(c)} />
              <Button type="button" text severity="danger" label={t('contract.unbind_card')} onClick={() => void unbind(c)} />
            </li>
          ))}
        </ul>
      )}
      {contract.client?.id && <Button type="button" outlined label={t('contract.bind_card')} onClick={() => setBinding(true)} />}
      {binding && (
        <BindCardDialog
          contract={contract}
          car={car}
          onClose={() => setBinding(false)}
          onBound={() => {
            setBinding(false);
            reload();
          }}
        />
      )}
      {toppingUp && (
        <TopupDialog
          card={toppingUp}
          texts={CONTRACT_TOPUP_TEXTS}
          onClose={() => setToppingUp(null)}
          onDone={(c) => {
            setToppingUp(null);
            replaceCard(c);
          }}
        />
      )}
    </section>
  );
}

