// The card list with its form, top-ups, history and the card identification sheet.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { CardEntity } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatListDate, formatMoneyWithUnit } from '@/lib/format';
import { useCardStore } from '@/features/clients/cardStore';
import { pageCards, type CardQuery } from '@/features/clients/cardPaging';
import { useCardIdentStore } from '@/features/clients/cardIdent';
import { CardIdentSheet } from '@/features/clients/CardIdentSheet';
import { LimitsDialog } from '@/features/clients/LimitsDialog';
import { CardListDialogs, StateBadge } from '@/features/clients/cardDialogs';
import { TopupHistory } from '@/features/clients/cardTopup';
import { CARD_STATES } from '@/features/clients/cardModel';

export function CardPage() {
  const { t } = useTranslation();
  const cards = useCardStore((s) => s.items);
  const loading = useCardStore((s) => s.loading);
  const [query, setQuery] = useState<CardQuery>({ page: 1, sortField: 'name', sortOrder: 1 });
  const [editing, setEditing] = useState<CardEntity | 'new' | null>(null);
  const deleting = useDeleteWithConfirm<CardEntity>((c) => {
    if (c.id)
      useCardStore
        .getState()
        .remove(c.id)
        .then(() => showSuccessToast('client.data_deleted'))
        .then(load)
        .catch((e: unknown) => showErrorToast(failureText(e)));
  });
  const [history, setHistory] = useState<CardEntity | null>(null);
  const [topping, setTopping] = useState<CardEntity | null>(null);
  const [limitsOf, setLimitsOf] = useState<CardEntity | null>(null);
  const startWaiting = useCardIdentStore((s) => s.startWaiting);
  const load = () => {
    useCardStore
      .getState()
      .load()
      .catch((e: unknown) => showErrorToast(failureText(e)));
  };
  useEffect(load, []);
  const paged = pageCards(cards, query);
  const shown = paged.items as CardEntity[];
  const columns: Column<CardEntity>[] = [
    {
      key: 'name',
      header: t('card.name'),
      accessor: 'name',
      render: (c) => (
        <span>
          {c.name}
          <br />
          <small>{c.hw_id ?? t('card.hw_id_missing')}</small>
        </span>
      ),
    },
    { key: 'client', header: t('card.client'), accessor: (c) => c.client?.name_short || c.client?.name || t('card.no_client') },
    { key: 'balance', header: t('card.balance'), accessor: (c) => formatMoneyWithUnit(c.balance, 2), sortable: false },
    { key: 'state', header: t('card.state_label'), accessor: 'state', render: (c) => <StateBadge state={c.state} /> },
    { key: 'd_end', header: t('card.valid_to'), accessor: (c) => formatListDate(c.d_end) },
  ];
  return (
    <div className="kv-page">
      <PageHeader
        title="card.title"
        addButtonText="card.add"
        onAdd={() => setEditing('new')}
        showFilters={false}
        searchValue={query.search ?? ''}
        onSearchChange={(s) => setQuery((q) => ({ ...q, search: s, page: 1 }))}
        searchPlaceholderKey="card.search_placeholder"
      />
      <div className="kv-filters">
        <select aria-label={t('card.state_label')} value={query.state ?? ''} onChange={(e) => setQuery((q) => ({ ...q, state: e.target.value || null, page: 1 }))}>
          <option value="">{t('client.all')}</option>
          {CARD_STATES.map((s) => (
            <option key={s} value={s}>
              {t(`card.state.${s}`)}
            </option>
          ))}
        </select>
        <Button type="button" icon="pi pi-id-card" label={t('card.identify')} onClick={() => startWaiting('cards')} />
      </div>
      <EntityTable
        data={shown}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => c.id ?? i}
        onEdit={(c) => setEditing(c)}
        onDelete={deleting.ask}
        actions={(c) => [
          { label: t('card.topup'), icon: 'pi pi-wallet', command: () => setTopping(c) },
          { label: t('card.history'), icon: 'pi pi-history', command: () => setHistory(c) },
          ...(c.contract_car_id ? [{ label: t('card.limits'), icon: 'pi pi-sliders-h', command: () => setLimitsOf(c) }] : []),
        ]}
        server={{
          pageIndex: paged.page - 1,
          pageCount: paged.pageCount,
          totalCount: paged.count,
          pageSize: 10,
          sort: null,
          onPageChange: (i) => setQuery((q) => ({ ...q, page: i + 1 })),
          onSortChange: (s) =>
            setQuery((q) => ({ ...q, sortField: s.key === 'd_end' || s.key === 'client' || s.key === 'state' ? s.key : 'name', sortOrder: s.dir })),
        }}
      />
      <CardListDialogs
        editing={editing}
        topping={topping}
        form={{ pickClient: true, keepState: true }}
        onCloseEditing={() => setEditing(null)}
        onCloseTopping={() => setTopping(null)}
        reload={load}
      />
      {history?.id && (
        <Dialog visible onHide={() => setHistory(null)} header={t('card.history_title', { name: history.name })} modal footer={<Button type="button" label={t('common.close')} onClick={() => setHistory(null)} />}>
          <TopupHistory cardId={history.id} />
        </Dialog>
      )}
      <DeleteConfirmDialog
        state={deleting}
        title={t('card.delete_card')}
        question={(c) => t('card.delete_card_confirmation', { name: c.name })}
      />
      {limitsOf?.contract_car_id && <LimitsDialog contractCarId={limitsOf.contract_car_id} title={limitsOf.name} onClose={() => setLimitsOf(null)} />}
      <CardIdentSheet />
    </div>
  );
}
