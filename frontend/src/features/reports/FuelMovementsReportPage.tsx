// Dispenser counters: the counters every pump reports set beside the fuellings stored in the
// database, nozzle by nozzle and tank by tank, with the differences flagged.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import '@/kit-theme/kit-overlay.css';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { useFuelCountersStore } from '@/features/reports/store';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { useSalesEvents } from '@/features/sales/salesEvents';
import { exportData, type ExportFormat } from '@/lib/export';
import type { NozzleTotals } from '@/features/reports/reportApi';
import { ReportFrame, Figure } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { EMPTY_DATE_FILTER, dateFilterRange } from '@/features/reports/ui/ShiftOrRange';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { OrderLinesPanel } from '@/features/reports/OrderLines';
import { EMPTY_COUNTER_FILTER, byTank, counterRows, filterCounters, knownSum, needsAttention, type CounterFilter, type CounterRow } from '@/features/reports/counterModel';
import { clock, periodText } from '@/features/reports/reportFormat';
import { counterColumns, exportRows, printCounters } from '@/features/reports/counterExport';
import { amount, wholeHistory } from '@/features/reports/counterCells';
import { TankPanel } from '@/features/reports/TankPanel';
import { CounterTable, TankCards } from '@/features/reports/CounterSections';
import { CounterFilterDialog, type FilterForm } from '@/features/reports/CounterFilterDialog';

export function FuelMovementsReportPage() {
  const { t } = useTranslation();
  useSalesEvents();
  const dispensers = useDispenserStore((s) => s.dispensers);
  const totals = useDispenserStore((s) => s.totals);
  const [tankNames, setTankNames] = useState<Map<string, string>>(new Map());
  const [noShiftCounters, setNoShiftCounters] = useState<Set<string>>(new Set());
  const [db, setDb] = useState<Record<string, NozzleTotals>>({});
  const [starting, setStarting] = useState(true);
  const [reading, setReading] = useState(false);
  const [refreshed, setRefreshed] = useState<Date | null>(null);
  const [applied, setApplied] = useState<CounterFilter>(EMPTY_COUNTER_FILTER);
  const [form, setForm] = useState<FilterForm>({ ...EMPTY_COUNTER_FILTER, date: EMPTY_DATE_FILTER });
  const [filtersOpen, setFiltersOpen] = useState(false);
  const [loadingTotals, setLoadingTotals] = useState(false);
  const [tankOpen, setTankOpen] = useState<string | null>(null);
  const [nozzle, setNozzle] = useState<CounterRow | null>(null);
  const [headerPeriod, setHeaderPeriod] = useState<Period | null>(null);
  const exporting = useExportRun();

  const loadTotals = useCallback(async (p: Period | null) => {
    setHeaderPeriod(p);
    setLoadingTotals(true);
    try {
      setDb(await useFuelCountersStore.getState().getSummaryTotalsByNozzle({ start_date: p?.from ?? null, end_date: p?.to ?? null }));
      showSuccessToast('fuel_movements.summary_loaded');
    } catch (e) {
      showErrorToast(e instanceof Error && e.message ? e.message : 'fuel_movements.summary_failed');
      setDb({});
    } finally {
      setLoadingTotals(false);
    }
  }, []);

  /** Asks every fuel nozzle for its counters; the answers come back as dispenser events. As the
   *  shift dialogs do, an EV charger is left out (the charging service counts its energy) and a
   *  pump whose protocol keeps no shift counters is asked only for its totals: neither read can
   *  answer, and their refusals were no failure to report. */
  const readAll = useCallback(async () => {
    setReading(true);
    try {
      const list = (await useDispenserStore.getState().loadDispensers()).filter((d) => d.dispenser_type !== 'EvCharger');
      // A pump whose protocol keeps no shift counters answers none: its shift figures are unknown.
      const protocols = [...new Set(list.map((d) => d.port?.protocol).filter((p): p is NonNullable<typeof p> => Boolean(p)))];
      const without = new Set<string>();
      await Promise.all(
        protocols.map(async (protocol) => {
          const caps = await useFuelCountersStore.getState().getProtocolCapabilities(protocol).catch(() => null);
          if (caps?.shift_totals === false)
            for (const d of list) if (d.port?.protocol === protocol) for (const n of d.nozzles ?? []) if (n.id) without.add(n.id);
        }),
      );
      setNoShiftCounters(without);
      const ids = list.flatMap((d) => (d.nozzles ?? []).map((n) => n.id).filter((id): id is string => Boolean(id)));
      const store = useFuelCountersStore.getState();
      const results = await Promise.allSettled(ids.flatMap((id) => (without.has(id) ? [store.readTotal(id)] : [store.readTotal(id), store.readShiftTotal(id)])));
      const failed = results.filter((r) => r.status === 'rejected').length;
      if (failed > 0) showErrorToast(translate('fuel_movements.commands_failed', { failed, total: results.length }));
      else showSuccessToast('fuel_movements.commands_sent');
      setRefreshed(new Date());
    } catch (e) {
      showErrorToast(e instanceof Error ? e.message : String(e));
    } finally {
      setReading(false);
    }
  }, []);

  const period = usePeriod({ defaultPreset: 'all', remember: false, onPeriod: (p) => void loadTotals(p), onAll: () => void loadTotals(null) });
  const { chooseShift } = period;
  useEffect(() => {
    let live = true;
    void (async () => {
      await readAll();
      useFuelCountersStore.getState()
        .getTanks()
        .then((list) => live && setTankNames(new Map((list ?? []).map((x) => [x.id ?? '', x.name]))))
        .catch(() => undefined);
      const open = await useFuelCountersStore.getState().getCurrentShift().catch(() => null);
      if (live && open && !open.d_close) chooseShift(open);
      if (live) setStarting(false);
    })();
    return () => {
      live = false;
    };
  }, [readAll, chooseShift]);

  const rows = useMemo(() => counterRows(dispensers, totals, db, tankNames, noShiftCounters), [dispensers, totals, db, tankNames, noShiftCounters]);
  const shown = useMemo(() => filterCounters(rows, applied), [rows, applied]);
  const tanks = useMemo(() => byTank(shown), [shown]);
  const panelPeriod = useMemo(() => headerPeriod ?? wholeHistory(), [headerPeriod]);
  const attention = shown.filter(needsAttention).length;
  const fuelKinds = new Set(rows.map((r) => r.tankName)).size;
  const active = shown.filter((r) => r.status === 'online').length;
  const filtered = applied.dispenser !== '' || applied.tank !== '' || applied.onlyDiscrepancies || applied.search.trim() !== '';
  const dispenserNames = [...new Set(rows.map((r) => r.dispenserName))];
  const tankList = [...new Set(rows.map((r) => r.tankName))].sort();

  const applyFilters = async (f: FilterForm) => {
    setApplied({ dispenser: f.dispenser, tank: f.tank, onlyDiscrepancies: f.onlyDiscrepancies, search: f.search });
    await loadTotals(dateFilterRange(f.date));
    setFiltersOpen(false);
  };
  const clearFilters = async () => {
    const empty = { ...EMPTY_COUNTER_FILTER, date: EMPTY_DATE_FILTER };
    setForm(empty);
    setApplied(EMPTY_COUNTER_FILTER);
    await loadTotals(null);
    setFiltersOpen(false);
  };

  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (shown.length === 0) {
        nothingTo('export');
        return null;
      }
      return exportData(exportRows(shown), { filename: 'fuel_movements', title: t('menu.report.fuel_movements'), orientation: 'landscape', columns: counterColumns() }, format, {
        onProgress: exporting.onProgress,
      });
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (shown.length === 0) return nothingTo('print');
      await printCounters(shown, tanks);
    });

  if (starting)
    return (
      <div className="kv-fullscreen-loading" data-testid="fuel-movements-loading">
        <i className="pi pi-spin pi-spinner" /> {t('fuel_movements.loading')}
      </div>
    );

  const openTank = tanks.find((x) => x.tankName === tankOpen) ?? null;
  return (
    <ReportFrame
      title="menu.report.fuel_movements"
      icon="pi pi-gauge"
      testId="fuel-movements-report"
      filters={<PeriodBar state={period} />}
      actions={
        <>
          <Button type="button" size="small" outlined icon={reading ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'} label={t('fuel_movements.refresh')} disabled={reading} onClick={() => void readAll()} />
          <ExportPrintPair formats={['xlsx', 'csv', 'pdf', 'docx']} onExport={onExport} onPrint={onPrint} exportDisabled={shown.length === 0} printDisabled={shown.length === 0} loading={exporting.busy} />
          <Button type="button" size="small" outlined={!filtered} icon="pi pi-filter" label={t('report.filters')} onClick={() => setFiltersOpen(true)} />
        </>
      }
    >
      <ExportProgressBar run={exporting} />
      <div className="kv-cards" data-testid="counter-figures">
        <Figure testId="fig-shift-amount" label={t('fuel_movements.shift_sum')} value={`${amount(knownSum(shown.map((r) => r.shiftAmount)))} ${t('currency.sum')}`} />
        <Figure testId="fig-total-amount" label={t('fuel_movements.total_sum')} value={amount(knownSum(shown.map((r) => r.totalAmount)))} />
        <Figure
          testId="fig-db-amount"
          label={t('fuel_movements.calc_sum')}
          value={amount(shown.reduce((s, r) => s + r.fo_amount, 0))}
          hint={attention > 0 ? t('fuel_movements.attention', { count: attention }) : shown.some((r) => r.discrepancy === 'match') ? t('fuel_movements.all_match') : undefined}
          tone={attention > 0 ? 'warn' : 'ok'}
        />
        <Figure
          label={t('fuel_movements.fuel_kinds')}
          value={fuelKinds}
          hint={`${active} / ${shown.length} ${t('fuel_movements.active_nozzles')}${refreshed ? ` · ${clock(refreshed, true)}` : ''}`}
        />
      </div>
      <TankCards tanks={tanks} filtered={filtered} onOpen={setTankOpen} />
      <CounterTable shown={shown} filtered={filtered} onOpen={setNozzle} />
      <CounterFilterDialog
        open={filtersOpen}
        form={form}
        onForm={setForm}
        dispenserNames={dispenserNames}
        tankList={tankList}
        filtered={filtered}
        loading={loadingTotals}
        onApply={(f) => void applyFilters(f)}
        onClear={() => void clearFilters()}
        onClose={() => setFiltersOpen(false)}
      />
      {openTank && <TankPanel tank={openTank} period={headerPeriod} onClose={() => setTankOpen(null)} />}
      <OrderLinesPanel
        open={nozzle !== null}
        onClose={() => setNozzle(null)}
        orderType={null}
        label={nozzle ? `${nozzle.dispenserName} / @:${nozzle.address}` : ''}
        period={panelPeriod}
        nozzleId={nozzle?.nozzleId ?? null}
      />
      <p className="kv-muted">{periodText(headerPeriod)}</p>
    </ReportFrame>
  );
}
