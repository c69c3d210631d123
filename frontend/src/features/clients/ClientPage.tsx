// The client list with its form and the client's cards.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ClientEntity, ClientType } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { ClientCardsDialog } from '@/features/clients/ClientCardsDialog';
import { CLIENT_TYPES, clientForm, newClientForm, type ClientForm } from '@/features/clients/cardModel';
import { clientFilters, useClientStore } from '@/features/clients/stores';
import { ClientFormDialog } from '@/features/clients/ClientFormDialog';

const CLIENT_SORT: Record<string, string> = {
  id: 'Id',
  name: 'Name',
  name_short: 'NameShort',
  client_type: 'ClientType',
  document_code: 'DocumentCode',
  tax_code: 'TaxCode',
  contact: 'Contact',
  login: 'Login',
  address: 'Address',
  bank: 'Bank',
};

export function ClientPage() {
  const { t } = useTranslation();
  const rows = useClientStore((s) => s.rows);
  const pagination = useClientStore((s) => s.pagination);
  const query = useClientStore((s) => s.query);
  const loading = useClientStore((s) => s.loading);
  const [search, setSearch] = useState('');
  const [type, setType] = useState<ClientType | ''>('');
  const [tax, setTax] = useState<'' | 'with' | 'without'>('');
  const [editing, setEditing] = useState<ClientForm | null>(null);
  const deleting = useDeleteWithConfirm<ClientEntity>((c) => {
    if (c.id)
      useClientStore
        .getState()
        .remove(c.id)
        .then(() => showSuccessToast('client.data_deleted'))
        .then(() => useClientStore.getState().load())
        .catch((e: unknown) => showErrorToast(failureText(e)));
  });
  const [cardsOf, setCardsOf] = useState<ClientEntity | null>(null);

  useEffect(() => {
    useClientStore
      .getState()
      .load({ filters: clientFilters(search, type || null, tax || null) })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, [search, type, tax]);

  const columns: Column<ClientEntity>[] = useMemo(
    () => [
      {
        key: 'name',
        header: t('client.name'),
        accessor: 'name',
        render: (c) => (
          <span>
            {c.name}
            <br />
            <small>{c.name_short}</small>
          </span>
        ),
      },
      { key: 'client_type', header: t('client.client_type'), accessor: (c) => t(`client.type.${c.client_type}`) },
      { key: 'document_code', header: t('client.document_code'), accessor: (c) => c.document_code || '—' },
      { key: 'tax_code', header: t('client.tax_code'), accessor: (c) => c.tax_code || '—' },
      { key: 'contact', header: t('client.contact'), accessor: (c) => c.contact ?? '', sortable: false },
      { key: 'address', header: t('client.address'), accessor: (c) => c.address ?? '', sortable: false },
      { key: 'login', header: t('client.login'), accessor: 'login' },
    ],
    [t],
  );
  const pageIndex = (pagination?.page ?? 1) - 1;
  const pageCount = Math.max(1, pagination?.pageCount ?? 1);
  return (
    <div className="kv-page">
      <PageHeader
        title="client.title"
        addButtonText="client.add"
        onAdd={() => setEditing(newClientForm())}
        showFilters={false}
        searchValue={search}
        onSearchChange={setSearch}
        searchPlaceholderKey="client.search_placeholder"
      />
      <div className="kv-filters">
        <select aria-label={t('client.client_type')} value={type} onChange={(e) => setType(e.target.value as ClientType | '')}>
          <option value="">{t('client.all')}</option>
          {CLIENT_TYPES.map((c) => (
            <option key={c} value={c}>
              {t(`client.type.${c}`)}
            </option>
          ))}
        </select>
        <select aria-label={t('client.has_tax_code')} value={tax} onChange={(e) => setTax(e.target.value as '' | 'with' | 'without')}>
          <option value="">{t('client.all')}</option>
          <option value="with">{t('client.with_tax_code')}</option>
          <option value="without">{t('client.without_tax_code')}</option>
        </select>
      </div>
      <EntityTable
        data={rows}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => c.id ?? i}
        onEdit={(c) => setEditing(clientForm(c))}
        onDelete={deleting.ask}
        actions={(c) => [{ label: t('client.cards'), icon: 'pi pi-credit-card', command: () => setCardsOf(c) }]}
        server={{
          pageIndex,
          pageCount,
          totalCount: pagination?.count ?? 0,
          pageSize: query.rows,
          sort: null,
          onPageChange: (i) => void useClientStore.getState().load({ page: i + 1, first: i * query.rows }),
          onSortChange: (s) =>
            void useClientStore.getState().load({ sortField: CLIENT_SORT[s.key] ?? 'Name', sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      {editing && <ClientFormDialog initial={editing} onClose={() => setEditing(null)} />}
      {cardsOf && <ClientCardsDialog client={cardsOf} onClose={() => setCardsOf(null)} />}
      <DeleteConfirmDialog
        state={deleting}
        title={t('client.delete_confirm')}
        question={(c) => t('client.delete_warning', { name: c.name })}
      />
    </div>
  );
}
