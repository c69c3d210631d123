// The blocks both card sheets show (the clients screen's identification sheet and the fuel-card
// sheet at a pump): waiting for a card, a failed read, the identified card's client and card,
// and its open contracts, with the loading of those contracts.
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { CardEntity, ContractEntity } from '@/api/records';
import { formatListDate } from '@/lib/format';
import { identErrorKey, openContracts, useCardIdentStore } from '@/features/clients/cardIdent';
import { StateBadge } from '@/features/clients/cardDialogs';
import { useCardCommands } from '@/features/clients/cardStore';
import { errorSentence } from '@/lib/errorText';

function signedContractsOfCard(card: CardEntity) {
  return useCardCommands.getState().signedContractsOfClient(card.client?.id ?? card.client_id ?? null);
}

/** Entering "identified" loads the card's signed contracts once into the store; an answer for a
 *  card that is no longer the identified one is dropped. `onLoaded` runs after the store has them. */
export function useIdentifiedCardContracts(onLoaded?: (card: CardEntity, contracts: ContractEntity[]) => void) {
  const phase = useCardIdentStore((s) => s.phase);
  const card = useCardIdentStore((s) => s.card);
  const loadedFor = useRef<CardEntity | null>(null);
  const landed = useRef(onLoaded);
  useEffect(() => {
    landed.current = onLoaded;
  });
  useEffect(() => {
    if (phase !== 'identified') {
      loadedFor.current = null;
      return;
    }
    if (!card || loadedFor.current === card) return;
    loadedFor.current = card;
    const mine = card;
    useCardIdentStore.getState().setContractsLoading();
    const land = (list: ContractEntity[]) => {
      const s = useCardIdentStore.getState();
      if (s.card !== mine || s.phase !== 'identified') return;
      s.setContracts(list);
      landed.current?.(mine, list);
    };
    signedContractsOfCard(mine)
      .then(land)
      .catch(() => land([]));
  }, [phase, card]);
}

export function CardIdentWaiting({ onCancel }: { onCancel: () => void }) {
  const { t } = useTranslation();
  return (
    <div data-testid="card-ident-waiting">
      <i className="pi pi-spin pi-spinner" /> {t('card_ident.waiting')}
      <div>
        <Button type="button" outlined label={t('control.cancel')} onClick={onCancel} />
      </div>
    </div>
  );
}

export function CardIdentError({ reason, onClose }: { reason: string | null; onClose: () => void }) {
  const { t } = useTranslation();
  const key = identErrorKey(reason);
  return (
    <div data-testid="card-ident-error">
      <i className="pi pi-times-circle" style={{ color: 'var(--red-500, #d32f2f)' }} /> {key ? t(key) : errorSentence(reason)}
      <div>
        <Button type="button" outlined label={t('common.close')} onClick={onClose} />
      </div>
    </div>
  );
}

/** The identified card's client and the card itself with its state. */
export function IdentifiedCardWho({ card, className }: { card: CardEntity; className?: string }) {
  return (
    <div className={className}>
      <strong>{card.client?.name ?? '—'}</strong>
      <div>
        {card.name} ({card.hw_id}) <StateBadge state={card.state} />
      </div>
    </div>
  );
}

/** A contract's name and the day it ends. */
export function ContractValidity({ contract }: { contract: ContractEntity }) {
  const { t } = useTranslation();
  return (
    <>
      {contract.contract_name} · {t('card_ident.valid_until', { date: formatListDate(contract.d_end) })}
    </>
  );
}

/** The card's open contracts under their heading, drawn by `children`; while they load, and when
 *  there are none, a line says so. */
export function OpenContractsBlock({
  loading,
  contracts,
  children,
}: {
  loading: boolean;
  contracts: ContractEntity[];
  children: (open: ContractEntity[]) => ReactNode;
}) {
  const { t } = useTranslation();
  const open = openContracts(contracts, new Date().toISOString().slice(0, 10));
  if (loading) return <div>{t('card_ident.loading_contracts')}</div>;
  if (open.length === 0) return <div>{t('card_ident.no_active_contracts')}</div>;
  return (
    <section>
      <strong>{t('card_ident.active_contracts')}</strong>
      {children(open)}
    </section>
  );
}
