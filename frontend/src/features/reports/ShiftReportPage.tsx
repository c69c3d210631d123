// The shift report: the shift list (all shifts at first, or those opened in the chosen period)
// and, for one shift, what happened in it: its money by order type, tank and pump readings at
// both ends and its orders, with the goods receipts paid in it for goods received earlier.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import '@/kit-theme/kit-overlay.css';
import type { ShiftEntity, ShiftFilter } from '@/api/records';
import { EntityTable, type Column } from '@/components/EntityTable';
import { showErrorToast } from '@/app/toast';
import { useShiftReportStore } from '@/features/reports/store';
import { useUserStore } from '@/stores/userStore';
import { formatDuration, formatListDate } from '@/lib/format';
import { ReportFrame } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { NO_SHIFT_FILTERS, ShiftFilterFields, type ShiftFilterForm } from '@/features/shifts/ShiftFilterFields';
import { shiftNo, loadDetail, ShiftDetailView, type ShiftDetail } from '@/features/reports/ShiftDetailView';

export function ShiftReportPage() {
  const { t } = useTranslation();
  const roles = useUserStore((s) => s.currentUser?.roles ?? []);
  const users = useUserStore((s) => s.users);
  const [shifts, setShifts] = useState<ShiftEntity[]>([]);
  const [count, setCount] = useState(0);
  const [pageIndex, setPageIndex] = useState(0);
  const [range, setRange] = useState<Period | null>(null);
  const [filters, setFilters] = useState<ShiftFilterForm>(NO_SHIFT_FILTERS);
  const [form, setForm] = useState<ShiftFilterForm>(NO_SHIFT_FILTERS);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [loading, setLoading] = useState(false);
  const [detail, setDetail] = useState<ShiftDetail | null>(null);
  const seq = useRef(0);

  const load = useCallback((r: Period | null, f: ShiftFilterForm, index: number) => {
    const mine = ++seq.current;
    setLoading(true);
    const start = f.dateStart ? new Date(`${f.dateStart}T00:00:00`).toISOString() : null;
    const end = f.dateEnd ? new Date(`${f.dateEnd}T23:59:59.999`).toISOString() : null;
    const byDates: [string, string] | null = start || end ? [start ?? new Date(0).toISOString(), end ?? '9999-12-31T23:59:59.999Z'] : null;
    const filter: ShiftFilter = { id: null, user_open_id: f.userId || null, user_close_id: null, d_open: r ? [r.from, r.to] : byDates, d_close: null };
    useShiftReportStore.getState()
      .getShifts({ first: index * 25, rows: 25, page: index + 1, sort_field: 'DOpen', sort_order: 'Desc', filters: filter })
      .then((reply) => {
        if (mine !== seq.current) return;
        setShifts(reply?.items ?? []);
        setCount(reply?.count ?? 0);
      })
      .catch((e: unknown) => mine === seq.current && showErrorToast(e instanceof Error ? e.message : String(e)))
      .finally(() => mine === seq.current && setLoading(false));
  }, []);
  const state = useRef({ filters });
  state.current = { filters };
  const period = usePeriod({
    defaultPreset: 'all',
    remember: false,
    onPeriod: (p) => {
      setRange(p);
      setPageIndex(0);
      load(p, state.current.filters, 0);
    },
    onAll: () => {
      setRange(null);
      setPageIndex(0);
      load(null, state.current.filters, 0);
    },
  });
  useEffect(() => {
    if (roles.includes('Administrator') || roles.includes('Manager')) void useUserStore.getState().loadUsers().catch(() => undefined);
    // Once per visit.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const openReport = async (s: ShiftEntity) => {
    const d = await loadDetail(s);
    if (d) setDetail(d);
  };
  const columns: Column<ShiftEntity>[] = useMemo(
    () => [
      { key: 'id', header: t('shift.shift_id'), accessor: (s) => shiftNo(s.id), sortable: false },
      { key: 'user_open', header: t('shift.user_open'), accessor: (s) => s.user_open?.username ?? '', sortable: false },
      { key: 'd_open', header: t('shift.d_open'), accessor: 'd_open', render: (s) => formatListDate(s.d_open), sortable: false },
      { key: 'd_close', header: t('shift.d_close'), accessor: 'd_close', render: (s) => formatListDate(s.d_close), sortable: false },
      { key: 'user_close', header: t('shift.user_close'), accessor: (s) => s.user_close?.username ?? '—', sortable: false },
      { key: 'duration', header: t('shift.duration'), accessor: (s) => (s.d_close ? formatDuration(s.d_open, s.d_close) : '—'), sortable: false },
      {
        key: 'status',
        header: t('shift.status'),
        accessor: (s) => (s.d_close ? 'closed' : 'open'),
        sortable: false,
        render: (s) => <span className={s.d_close ? 'kv-negative' : 'kv-positive-green'}>{t(s.d_close ? 'shift.status_closed' : 'shift.status_open')}</span>,
      },
    ],
    [t],
  );
  const active = Boolean(filters.userId || filters.dateStart || filters.dateEnd);
  const apply = (f: ShiftFilterForm) => {
    setFilters(f);
    setFiltersOpen(false);
    setPageIndex(0);
    load(range, f, 0);
  };

  return (
    <ReportFrame
      title="menu.report.shift_report"
      icon="pi pi-clock"
      testId="shift-report"
      filters={!detail && <PeriodBar state={period} />}
      actions={!detail && <Button type="button" size="small" outlined icon="pi pi-filter" label={`${t('report.filters')}${active ? ' !' : ''}`} onClick={() => setFiltersOpen(true)} />}
    >
      {detail ? (
        <ShiftDetailView d={detail} users={users} onBack={() => setDetail(null)} />
      ) : (
        <EntityTable
          data={shifts}
          columns={columns}
          loading={loading}
          rowKey={(s, i) => s.id ?? i}
          actions={(s) => [{ label: t('shift_report.view_report'), icon: 'pi pi-chart-bar', command: () => void openReport(s) }]}
          server={{
            pageIndex,
            pageCount: Math.max(1, Math.ceil(count / 25)),
            totalCount: count,
            pageSize: 25,
            sort: null,
            onPageChange: (i) => {
              setPageIndex(i);
              load(range, filters, i);
            },
            onSortChange: () => undefined,
          }}
        />
      )}
      <Dialog visible={filtersOpen} onHide={() => setFiltersOpen(false)} onShow={() => setForm(filters)} modal header={t('report.filters')} className="kv-filter-dialog">
        <ShiftFilterFields users={users} value={form} onChange={setForm} />
        <div className="kv-form-buttons">
          <Button type="button" text label={t('report.clear_filters')} onClick={() => apply(NO_SHIFT_FILTERS)} />
          <Button type="button" label={t('report.apply')} onClick={() => apply(form)} />
        </div>
      </Dialog>
    </ReportFrame>
  );
}
