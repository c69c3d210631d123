// A client's cards dialog (from the client screen): the client's cards a page at a time, each
// with its top-up, edit and deletion, and a new card for the client.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { CardEntity, ClientEntity } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { formatListDate, formatMoneyWithUnit } from '@/lib/format';
import { useCardCommands } from '@/features/clients/cardStore';
import { CARD_PAGE_SIZE_IN_DIALOG } from '@/features/clients/cardModel';
import { CardListDialogs, StateBadge } from '@/features/clients/cardDialogs';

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
      <CardListDialogs
        editing={editing}
        topping={topping}
        form={{ clientId }}
        onCloseEditing={() => setEditing(null)}
        onCloseTopping={() => setTopping(null)}
        reload={load}
      />
      <DeleteConfirmDialog
        state={deleting}
        title={t('card.delete_card')}
        question={(c) => t('card.delete_card_confirmation', { name: c.name })}
      />
    </Dialog>
  );
}
