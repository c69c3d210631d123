// The contract list with its form and filters.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { InputText } from 'primereact/inputtext';
import type { ContractEntity } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { contractFilters, contractSortField, dayOf, remainingBudget, shownDay } from '@/features/contracts/contractModel';
import { useContractStore } from '@/features/contracts/store';
import { formatMoneyWithUnit } from '@/lib/format';
import { StatusBadges, useClientChoices } from '@/features/contracts/contractFields';
import { ContractFormDialog } from '@/features/contracts/ContractFormDialog';
import { ContractDetailsDialog } from '@/features/contracts/ContractDetailsDialog';

export function ContractPage() {
  const { t } = useTranslation();
  const { rows, pagination, query, loading, load, remove } = useContractStore();
  const clients = useClientChoices(true);
  const [editing, setEditing] = useState<ContractEntity | null | undefined>(undefined);
  const deleting = useDeleteWithConfirm<ContractEntity>((c) => {
    if (c.id)
      remove(c.id)
        .then(() => {
          showSuccessToast('contract.deleted');
          reload();
        })
        .catch((e) => showErrorToast(failureText(e)));
  });
  const [details, setDetails] = useState<string | null>(null);
  const [showFilters, setShowFilters] = useState(false);
  const [filters, setFilters] = useState<FilterValues>({});

  const reload = useCallback((change?: Parameters<typeof load>[0]) => {
    load(change).catch((e) => showErrorToast(failureText(e)));
  }, [load]);
  useEffect(() => {
    reload({ filters: contractFilters({}) });
    return () => useContractStore.setState({ rows: [], pagination: null });
  }, [reload]);

  const columns: Column<ContractEntity>[] = [
    {
      key: 'name',
      header: t('contract.name'),
      accessor: 'name',
      sortable: true,
      render: (c) => (
        <div>
          <div>{c.name}</div>
          <small>{c.contract_name}</small>
        </div>
      ),
    },
    { key: 'client', header: t('contract.client'), accessor: (c) => c.client?.name ?? t('contract.no_client'), sortable: true },
    { key: 'd_begin', header: t('contract.d_begin'), accessor: (c) => dayOf(c.d_begin), render: (c) => shownDay(c.d_begin) || t('contract.not_set'), sortable: true },
    { key: 'd_end', header: t('contract.d_end'), accessor: (c) => dayOf(c.d_end), render: (c) => shownDay(c.d_end) || t('contract.not_set'), sortable: true },
    {
      key: 'budget',
      header: t('contract.budget'),
      accessor: (c) => remainingBudget(c) ?? '',
      render: (c) => {
        const left = remainingBudget(c);
        if (left === null) return '—';
        return (
          <div>
            <div>{formatMoneyWithUnit(left)}</div>
            <small>{t('contract.budget_of', { amount: formatMoneyWithUnit(c.limit_amount) })}</small>
          </div>
        );
      },
    },
    { key: 'status', header: t('contract.date_status'), accessor: (c) => c.status, render: (c) => <StatusBadges contract={c} /> },
  ];

  return (
    <div className="kv-page">
      <PageHeader
        title="menu.main.contracts"
        showSearch={false}
        hasActiveFilters={Object.values(filters).some((v) => v !== undefined && v !== '' && v !== null)}
        onShowFilters={() => setShowFilters(true)}
        clearFilters={() => {
          setFilters({});
          reload({ filters: contractFilters({}) });
        }}
        onAdd={() => setEditing(null)}
      />
      <EntityTable<ContractEntity>
        data={rows}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => String(c.id ?? i)}
        onEdit={(c) => setEditing(c)}
        onDelete={deleting.ask}
        actions={(c) => [{ label: t('contract.details'), command: () => setDetails(c.id ?? null) }]}
        server={{
          pageIndex: Math.max(0, query.page - 1),
          pageCount: pagination?.pageCount ?? 1,
          totalCount: pagination?.count ?? rows.length,
          pageSize: query.rows,
          sort: { key: query.sortField, dir: query.sortOrder === 'Asc' ? 1 : -1 },
          onPageChange: (index) => reload({ page: index + 1, first: index * query.rows }),
          onSortChange: (s) => reload({ sortField: contractSortField(s.key), sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      <FilterDialog
        open={showFilters}
        onClose={() => setShowFilters(false)}
        initialFilters={filters}
        onApply={(v) => {
          setFilters(v);
          reload({ filters: contractFilters(v) });
        }}
        fields={[
          { key: 'search', label: 'contract.search', component: <InputText placeholder={t('contract.search_placeholder')} /> },
          {
            key: 'client_id',
            label: 'contract.client',
            component: (
              <select>
                <option value="">{t('contract.all')}</option>
                {clients.map((c) => (
                  <option key={c.id ?? ''} value={c.id ?? ''}>
                    {c.name}
                  </option>
                ))}
              </select>
            ),
          },
          { key: 'from', label: 'contract.period_from', component: <input type="date" /> },
          { key: 'to', label: 'contract.period_to', component: <input type="date" /> },
        ]}
      />
      {editing !== undefined && (
        <ContractFormDialog
          contract={editing}
          onClose={() => {
            setEditing(undefined);
            reload();
          }}
        />
      )}
      {details && (
        <ContractDetailsDialog
          contractId={details}
          onClose={() => {
            setDetails(null);
            reload();
          }}
        />
      )}
      <DeleteConfirmDialog
        state={deleting}
        title={t('contract.delete_title')}
        question={(c) => (
          <>
            {t('contract.delete_text', { name: c.name })}
            <br />
            {t('contract.irreversible')}
          </>
        )}
      />
    </div>
  );
}
