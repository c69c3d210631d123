// The shift page: the shift list with its filters, and the dialogs that open and close a shift
// with the tank readings at both ends.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import type { ShiftEntity } from '@/api/records';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { formatDuration, formatListDate } from '@/lib/format';
import { useUserStore } from '@/stores/userStore';
import { useShiftStore, type ShiftQuery } from '@/features/shifts/store';
import { ShiftDetails } from '@/features/shifts/ShiftDetails';
import '@/features/shifts/shifts.css';
import { ShiftFilters } from '@/features/shifts/ShiftFilters';
import { OpenShiftDialog } from '@/features/shifts/OpenShiftDialog';
import { CloseShiftDialog } from '@/features/shifts/CloseShiftDialog';
import { failureOf, shiftNo } from '@/features/shifts/shiftTexts';

const SORT_FIELDS = [
  { value: 'Id', label: 'shift.id' },
  { value: 'UserOpenId', label: 'shift.user_open' },
  { value: 'DOpen', label: 'shift.d_open' },
  { value: 'DClose', label: 'shift.d_close' },
];
const COLUMN_SORT: Record<string, ShiftQuery['sortField']> = { id: 'Id', user_open: 'UserOpenId', d_open: 'DOpen', d_close: 'DClose' };

export function ShiftPage() {
  const { t } = useTranslation();
  const { shifts, pagination, query, loading, currentShift } = useShiftStore();
  const users = useUserStore((s) => s.users);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [opening, setOpening] = useState(false);
  const [closing, setClosing] = useState<ShiftEntity | null>(null);
  const [viewing, setViewing] = useState<ShiftEntity | null>(null);
  const [selected, setSelected] = useState<ShiftEntity[]>([]);
  const deleting = useDeleteWithConfirm<ShiftEntity>((s) => deleteOne(s));
  const bulkDeleting = useDeleteWithConfirm<ShiftEntity[]>((chosen) => deleteSelected(chosen));

  useEffect(() => {
    const store = useShiftStore.getState();
    store
      .loadShifts()
      .then(() => store.getCurrentShift())
      .catch((e: unknown) => showErrorToast(failureOf(e)));
    useUserStore.getState().loadUsers().catch(() => undefined);
  }, []);

  const columns: Column<ShiftEntity>[] = useMemo(
    () => [
      { key: 'id', header: t('shift.shift_id'), accessor: (s) => shiftNo(s.id) },
      { key: 'user_open', header: t('shift.user_open'), accessor: (s) => s.user_open?.username ?? '' },
      { key: 'd_open', header: t('shift.d_open'), accessor: 'd_open', render: (s) => formatListDate(s.d_open) },
      { key: 'd_close', header: t('shift.d_close'), accessor: 'd_close', render: (s) => formatListDate(s.d_close) },
      { key: 'user_close', header: t('shift.user_close'), accessor: (s) => s.user_close?.username ?? '—', sortable: false },
      { key: 'duration', header: t('shift.duration'), accessor: (s) => (s.d_close ? formatDuration(s.d_open, s.d_close) : '—'), sortable: false },
      {
        key: 'status',
        header: t('shift.status'),
        accessor: (s) => (s.d_close ? 'closed' : 'open'),
        sortable: false,
        render: (s) => (
          <span className={s.d_close ? 'kv-negative' : 'kv-positive-green'}>{t(s.d_close ? 'shift.status_closed' : 'shift.status_open')}</span>
        ),
      },
    ],
    [t],
  );

  const deleteOne = async (s: ShiftEntity): Promise<void> => {
    if (!s.id) return;
    try {
      await useShiftStore.getState().deleteShift(s.id);
      showSuccessToast('success.data_deleted');
    } catch (e) {
      showErrorToast(failureOf(e));
    }
  };
  const deleteSelected = async (chosen: ShiftEntity[]) => {
    for (const s of chosen) await deleteOne(s);
    setSelected([]);
  };
  const filtered = Boolean(query.filters.user_id || query.filters.date_start || query.filters.date_end);
  const sortDir = query.sortOrder === 'Asc' ? 1 : -1;
  const reload = (change: Partial<ShiftQuery>) => void useShiftStore.getState().loadShifts(change).catch((e: unknown) => showErrorToast(failureOf(e)));

  return (
    <div className="kv-screen" data-testid="shift-page">
      <PageHeader
        title="menu.main.shifts"
        showSearch={false}
        showAddButton={false}
        hasActiveFilters={filtered}
        onShowFilters={() => setFiltersOpen(true)}
        clearFilters={() => reload({ filters: {} })}
        selectedCount={selected.length}
        onBulkDelete={() => bulkDeleting.ask(selected)}
        showSort
        sortFields={SORT_FIELDS}
        sortField={query.sortField}
        sortOrder={sortDir}
        onSortChange={(field, order) => reload({ sortField: field as ShiftQuery['sortField'], sortOrder: order === 1 ? 'Asc' : 'Desc' })}
      />
      <div className="kv-page-tools">
        {currentShift && !currentShift.d_close ? (
          <Button type="button" severity="danger" outlined label={t('shift.close_shift')} onClick={() => setClosing(currentShift)} />
        ) : (
          <Button type="button" severity="success" label={t('shift.open_shift')} onClick={() => setOpening(true)} />
        )}
      </div>
      <EntityTable
        data={shifts}
        columns={columns}
        loading={loading}
        selectable
        onSelectionChange={setSelected}
        rowKey={(s, i) => s.id ?? i}
        actions={(s) => [{ label: t('control.view_details'), icon: 'pi pi-eye', command: () => setViewing(s) }]}
        onDelete={deleting.ask}
        server={{
          pageIndex: Math.max(0, (pagination.page || query.page) - 1),
          pageCount: pagination.pageCount,
          totalCount: pagination.count,
          pageSize: query.rows,
          sort: { key: Object.entries(COLUMN_SORT).find(([, v]) => v === query.sortField)?.[0] ?? 'd_open', dir: sortDir },
          onPageChange: (index) => void useShiftStore.getState().changePage(index + 1).catch((e: unknown) => showErrorToast(failureOf(e))),
          onSortChange: (s) => reload({ sortField: COLUMN_SORT[s.key] ?? 'DOpen', sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      <ShiftFilters open={filtersOpen} onClose={() => setFiltersOpen(false)} users={users} value={query.filters} />
      <OpenShiftDialog open={opening} onClose={() => setOpening(false)} />
      <CloseShiftDialog shift={closing} onClose={() => setClosing(null)} />
      <ShiftDetails shift={viewing} onClose={() => setViewing(null)} />
      <DeleteConfirmDialog state={deleting} title={t('message.confirm_delete')} question={(s) => t('shift.confirm_delete', { id: s.id })} />
      <DeleteConfirmDialog
        state={bulkDeleting}
        title={t('message.confirm_bulk_delete')}
        question={(chosen) => t('message.bulk_delete_warning', { count: chosen.length })}
      />
    </div>
  );
}
