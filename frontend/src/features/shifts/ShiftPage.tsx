// The shift page: the shift list with its filters, and the dialogs that open and close a shift
// with the tank readings at both ends.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { ShiftData, ShiftEntity, TankEntity, UserEntity } from '@/api/records';
import { PageHeader } from '@/components/PageHeader';
import { EntityTable, type Column } from '@/components/EntityTable';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { formatCentilitres, formatDuration, formatListDate, formatMoney } from '@/lib/format';
import { useUserStore } from '@/stores/userStore';
import { useTankStore } from '@/features/equipment/stores';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import { shiftApi } from '@/features/shifts/shiftApi';
import { useShiftStore, type ShiftQuery } from '@/features/shifts/store';
import { COUNTER_ISSUE_TEXT, READING_FIELDS, blockedCloseText, readingValue, rowsFromTanks, type ShiftListFilters } from '@/features/shifts/shiftModel';
import { usePumpCounters, type NozzleIssue } from '@/features/shifts/pumpCounters';
import { ShiftDetails } from '@/features/shifts/ShiftDetails';
import '@/features/shifts/shifts.css';
import { ShiftFilterFields } from '@/features/shifts/ShiftFilterFields';

function failureOf(e: unknown, fallback = 'Unknown error'): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

const shiftNo = (id: string | null | undefined) => `#${(id ?? '').slice(-8)}`;

// ---- readings ----

function DispenserRows({ rows }: { rows: NonNullable<ShiftData['dispensers_data']> }) {
  const { t } = useTranslation();
  const dash = (volume: number, amount: number, value: string) => (volume > 0 && amount === 0 ? '—' : value);
  return (
    <table className="kv-table kv-subtable">
      <caption>{t('shift_data.dispensers_data')}</caption>
      <thead>
        <tr>
          {['dispenser_name', 'nozzle_address', 'shift_volume', 'shift_amount', 'total_volume', 'total_amount', 'calc_volume', 'calc_amount'].map((k) => (
            <th key={k}>{t(`shift_data.${k}`)}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((d, i) => (
          <tr key={`${d.nozzle_addres}-${i}`}>
            <td>{d.dispenser_name}</td>
            <td>{d.nozzle_addres}</td>
            <td>{formatCentilitres(d.shift_volume)}</td>
            <td>{formatMoney(d.shift_amount)}</td>
            <td>{formatCentilitres(d.total_volume)}</td>
            <td title={d.total_volume > 0 && d.total_amount === 0 ? t('shift_data.no_money_totalizer') : undefined}>
              {dash(d.total_volume, d.total_amount, formatMoney(d.total_amount))}
            </td>
            <td>{formatCentilitres(d.calc_volume)}</td>
            <td>{dash(d.calc_volume, d.calc_amount, formatMoney(d.calc_amount))}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ReadingsTable({ rows, onChange, title }: { rows: ShiftData[]; onChange?: (rows: ShiftData[]) => void; title?: string }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  if (rows.length === 0) return <p className="kv-muted">{t('message.no_data')}</p>;
  const put = (i: number, field: (typeof READING_FIELDS)[number], text: string) =>
    onChange?.(rows.map((r, j) => (j === i ? { ...r, [field]: readingValue(text) } : r)));
  return (
    <div className="kv-readings">
      {title && <h3>{title}</h3>}
      <table className="kv-table" aria-label={title ?? t('shift.readings')}>
        <thead>
          <tr>
            <th />
            <th>{t('shift_data.number')}</th>
            <th>{t('shift_data.gas')}</th>
            {READING_FIELDS.map((f) => (
              <th key={f}>{t(`shift_data.${f}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, i) => {
            const nozzles = row.dispensers_data ?? [];
            const open = expanded.has(i);
            return [
              <tr key={`r${i}`}>
                <td>
                  {nozzles.length > 0 && (
                    <Button
                      type="button"
                      text
                      icon={open ? 'pi pi-chevron-down' : 'pi pi-chevron-right'}
                      aria-label={t('shift_data.dispensers_data')}
                      aria-expanded={open}
                      onClick={() =>
                        setExpanded((s) => {
                          const next = new Set(s);
                          if (next.has(i)) next.delete(i);
                          else next.add(i);
                          return next;
                        })
                      }
                    />
                  )}
                </td>
                <td>{row.number}</td>
                <td>{row.gas}</td>
                {READING_FIELDS.map((f) => (
                  <td key={f}>
                    {onChange ? (
                      <input
                        type="number"
                        step="0.01"
                        placeholder="0.00"
                        aria-label={`${row.gas} ${t(`shift_data.${f}`)}`}
                        value={row[f] === 0 ? '' : row[f]}
                        onChange={(e) => put(i, f, e.target.value)}
                      />
                    ) : (
                      Number(row[f] ?? 0).toFixed(2)
                    )}
                  </td>
                ))}
              </tr>,
              open && (
                <tr key={`d${i}`}>
                  <td colSpan={READING_FIELDS.length + 3}>
                    <DispenserRows rows={nozzles} />
                  </td>
                </tr>
              ),
            ];
          })}
        </tbody>
      </table>
    </div>
  );
}

/** Rows of the readings table, one per tank, built when the dialog opens. */
function useTankRows(open: boolean): [ShiftData[], (rows: ShiftData[]) => void, boolean, TankEntity[]] {
  const [rows, setRows] = useState<ShiftData[]>([]);
  const [tanks, setTanks] = useState<TankEntity[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!open) {
      setRows([]);
      return;
    }
    setLoading(true);
    useTankStore
      .getState()
      .load()
      .then((list) => {
        setTanks(list);
        setRows(rowsFromTanks(list));
      })
      .catch((e: unknown) => showErrorToast(failureOf(e)))
      .finally(() => setLoading(false));
  }, [open]);
  return [rows, setRows, loading, tanks];
}

/** The refresh of the pump counters and the nozzles whose shift figures are unavailable. */
function CounterTools({ reading, issues, refresh }: { reading: boolean; issues: NozzleIssue[]; refresh: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="kv-counter-tools">
      <Button type="button" text icon={reading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} disabled={reading} aria-label={t('dispenser_control.read_counters')} title={t('dispenser_control.read_counters')} onClick={refresh} />
      {issues.length > 0 && (
        <div className="kv-note-warn" role="note" data-testid="counter-issues">
          {issues.map((i) => (
            <div key={`${i.dispenserName}/${i.address}`}>
              {i.dispenserName}, {t('shift_data.nozzle_address')} {i.address} — {t(COUNTER_ISSUE_TEXT[i.issue])}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function OpenShiftDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const user = useUserStore((s) => s.currentUser);
  const [rows, setRows, loading, tanks] = useTankRows(open);
  const counters = usePumpCounters({ active: open, tanks, rows, setRows, closing: false });
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    try {
      await useShiftStore.getState().openShift({ data: rows });
      showSuccessToast('shift.opened_successfully');
      onClose();
    } catch (e) {
      showErrorToast(failureOf(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible={open} onHide={onClose} modal maximized header={t('shift.open_shift')} className="kv-shift-dialog">
      <p className="kv-note">{t('shift.open_shift_warning')}</p>
      <CounterTools {...counters} />
      <ReadingsTable rows={rows} onChange={setRows} title={`${t('shift.current_shift')}: ${user?.full_name || t('shift.unknown_user')}`} />
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" severity="success" label={t(saving ? 'control.loading' : 'shift.open_shift')} disabled={saving || loading || rows.length === 0} onClick={() => void submit()} />
      </div>
    </Dialog>
  );
}

/** Clears the pumps' shift counters one nozzle after another; answers the nozzles that failed. */
async function clearShiftCounters(): Promise<string[]> {
  const failed: string[] = [];
  const dispensers = (await dispenserApi.getDispensers()) ?? [];
  const capabilities = new Map<string, boolean>();
  for (const d of dispensers) {
    if (d.dispenser_type === 'EvCharger' || d.state === 'Inactive') continue;
    const protocol = d.port?.protocol ?? '';
    if (protocol && !capabilities.has(protocol)) {
      const caps = await dispenserApi.getProtocolCapabilities(protocol).catch(() => null);
      capabilities.set(protocol, caps?.clear_shift_totals !== false);
    }
    if (protocol && capabilities.get(protocol) === false) continue;
    for (const n of d.nozzles) {
      if (!n.id) continue;
      try {
        await dispenserApi.clearShiftTotal(n.id);
      } catch {
        failed.push(`${d.name || d.id || '?'} / ${n.address}`);
      }
    }
  }
  return failed;
}

/** Closes the open shift; a shift already closed is shown read-only. */
function CloseShiftDialog({ shift, onClose }: { shift: ShiftEntity | null; onClose: () => void }) {
  const { t } = useTranslation();
  const closed = Boolean(shift?.d_close);
  const [rows, setRows, loading, tanks] = useTankRows(shift !== null && !closed);
  const counters = usePumpCounters({ active: shift !== null && !closed, tanks, rows, setRows, closing: true, dataOpen: shift?.data_open });
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    try {
      const blockers = (await shiftApi.getCloseBlockers()) ?? [];
      if (blockers.length > 0) {
        showErrorToast(blockedCloseText(blockers));
        return;
      }
      const failedNozzles = await clearShiftCounters().catch((e: unknown) => {
        console.error('[Shift] clearing shift counters', e);
        return [] as string[];
      });
      await useShiftStore.getState().closeShift({ data: rows });
      showSuccessToast('shift.closed_successfully');
      if (failedNozzles.length > 0) showErrorToast(translate('shift.clear_shift_total_failed', { nozzles: failedNozzles.join(', ') }));
      onClose();
    } catch (e) {
      showErrorToast(failureOf(e));
    } finally {
      setSaving(false);
    }
  };
  if (!shift) return null;
  return (
    <Dialog
      visible
      onHide={onClose}
      modal
      maximized
      header={closed ? t('shift.shift_view') : `${t('shift.close_shift')}: ${shiftNo(shift.id)}`}
      className="kv-shift-dialog"
    >
      {closed ? (
        <>
          <ReadingsTable rows={shift.data_open} title={t('shift.opening_readings')} />
          {shift.d_close && <ReadingsTable rows={shift.data_close ?? []} title={t('shift.closing_readings')} />}
          <div className="kv-form-buttons">
            <Button type="button" label={t('control.close')} onClick={onClose} />
          </div>
        </>
      ) : (
        <>
          <p className="kv-negative">{t('shift.close_shift_warning', { id: shiftNo(shift.id) })}</p>
          <CounterTools {...counters} />
          <ReadingsTable rows={rows} onChange={setRows} />
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
            <Button type="button" severity="danger" label={t(saving ? 'control.loading' : 'shift.close_shift')} disabled={saving || loading || rows.length === 0} onClick={() => void submit()} />
          </div>
        </>
      )}
    </Dialog>
  );
}

// ---- the list ----

function ShiftFilters({ open, onClose, users, value }: { open: boolean; onClose: () => void; users: UserEntity[]; value: ShiftListFilters }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<ShiftListFilters>(value);
  useEffect(() => {
    if (open) setForm(value);
  }, [open, value]);
  const apply = (filters: ShiftListFilters) => {
    void useShiftStore.getState().loadShifts({ filters }).catch((e: unknown) => showErrorToast(failureOf(e)));
    onClose();
  };
  return (
    <Dialog visible={open} onHide={onClose} modal header={t('control.filters')} className="kv-filter-dialog">
      <ShiftFilterFields
        users={users}
        value={{ userId: form.user_id ?? '', dateStart: form.date_start ?? '', dateEnd: form.date_end ?? '' }}
        onChange={(f) => setForm({ user_id: f.userId || null, date_start: f.dateStart || null, date_end: f.dateEnd || null })}
      />
      <div className="kv-form-buttons">
        <Button type="button" text label={t('control.clear_filters')} onClick={() => apply({})} />
        <Button type="button" label={t('control.apply')} onClick={() => apply(form)} />
      </div>
    </Dialog>
  );
}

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
  const [bulkAsked, setBulkAsked] = useState(false);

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
    if (!s.id || !window.confirm(t('shift.confirm_delete', { id: s.id }))) return;
    try {
      await useShiftStore.getState().deleteShift(s.id);
      showSuccessToast('success.data_deleted');
    } catch (e) {
      showErrorToast(failureOf(e));
    }
  };
  const deleteSelected = async () => {
    setBulkAsked(false);
    for (const s of selected) await deleteOne(s);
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
        onBulkDelete={() => setBulkAsked(true)}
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
        onDelete={(s) => void deleteOne(s)}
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
      <ConfirmDialog
        open={bulkAsked}
        title={t('message.confirm_bulk_delete')}
        description={t('message.bulk_delete_warning', { count: selected.length })}
        confirmLabel={`${t('control.delete')} (${selected.length})`}
        cancelLabel={t('control.cancel')}
        confirmSeverity="danger"
        onConfirm={() => void deleteSelected()}
        onCancel={() => setBulkAsked(false)}
      />
    </div>
  );
}
