// Dispenser counters: the counters every pump reports set beside the fuellings stored in the
// database, nozzle by nozzle and tank by tank, with the differences flagged.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import '@/kit-theme/kit-overlay.css';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { useFuelCountersStore } from '@/features/reports/store';
import { useDispenserStore } from '@/features/dispensers/dispenserStore';
import { useSalesEvents } from '@/features/sales/salesEvents';
import { escapeHtml } from '@/lib/html';
import { exportData, printData, type ExportColumn, type ExportFormat } from '@/lib/export';
import type { NozzleTotals } from '@/features/reports/reportApi';
import { ReportFrame, Figure } from '@/features/reports/ui/ReportFrame';
import { PeriodBar } from '@/features/reports/ui/PeriodBar';
import { ExportPrintPair } from '@/features/reports/ui/ExportMenu';
import { ExportProgressBar, nothingTo, useExportRun } from '@/features/reports/ui/useExportRun';
import { ChoiceField, plainChoices } from '@/features/reports/ui/ChoiceField';
import { EMPTY_DATE_FILTER, ShiftOrRange, dateFilterRange, type DateFilterValue } from '@/features/reports/ui/ShiftOrRange';
import { usePeriod } from '@/features/reports/period/usePeriod';
import type { Period } from '@/features/reports/period/periodModel';
import { OrderLinesPanel } from '@/features/reports/OrderLines';
import { EMPTY_COUNTER_FILTER, byTank, counterRows, filterCounters, knownSum, needsAttention, summarise, type CounterFilter, type CounterRow } from '@/features/reports/counterModel';
import { clock, periodText } from '@/features/reports/reportFormat';
import { exportRows, type CounterFigures, type ExportRow } from '@/features/reports/counterExport';
import { amount, litres, dbLitres, wholeHistory, Diff } from '@/features/reports/counterCells';
import { TankPanel } from '@/features/reports/TankPanel';

interface FilterForm extends CounterFilter {
  date: DateFilterValue;
}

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

  /** Asks every nozzle for its counters; the answers come back as dispenser events. */
  const readAll = useCallback(async () => {
    setReading(true);
    try {
      const list = await useDispenserStore.getState().loadDispensers();
      const ids = list.flatMap((d) => (d.nozzles ?? []).map((n) => n.id).filter((id): id is string => Boolean(id)));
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
      const results = await Promise.allSettled(ids.flatMap((id) => [useFuelCountersStore.getState().readTotal(id), useFuelCountersStore.getState().readShiftTotal(id)]));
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

  const columns = (): ExportColumn<ExportRow>[] => [
    { key: 'dispenser', header: t('fuel_movements.dispenser') },
    { key: 'address', header: t('fuel_movements.hose_address'), align: 'center' },
    { key: 'tank', header: t('fuel_movements.tank') },
    { key: 'shiftVolume', header: t('fuel_movements.shift_volume_l'), dataType: 'number', align: 'right' },
    { key: 'shiftAmount', header: t('fuel_movements.shift_amount'), dataType: 'currency', align: 'right' },
    { key: 'totalVolume', header: t('fuel_movements.total_volume'), dataType: 'number', align: 'right' },
    { key: 'totalAmount', header: t('fuel_movements.total_amount'), dataType: 'currency', align: 'right' },
    { key: 'fo_volume', header: t('fuel_movements.db_volume'), dataType: 'number', align: 'right', formatter: (v) => Number(v).toFixed(2) },
    { key: 'fo_amount', header: t('fuel_movements.db_amount'), dataType: 'currency', align: 'right' },
    { key: 'diff', header: t('fuel_movements.diff_l'), dataType: 'number', align: 'right', formatter: (v) => (v === null || v === undefined ? '' : Number(v).toFixed(2)) },
    { key: 'status', header: t('fuel_movements.status') },
  ];
  const onExport = (format: ExportFormat) =>
    void exporting.run(async () => {
      if (shown.length === 0) {
        nothingTo('export');
        return null;
      }
      return exportData(exportRows(shown), { filename: 'fuel_movements', title: t('menu.report.fuel_movements'), orientation: 'landscape', columns: columns() }, format, {
        onProgress: exporting.onProgress,
      });
    });
  const onPrint = () =>
    void exporting.print(async () => {
      if (shown.length === 0) return nothingTo('print');
      const cells = (s: CounterFigures) =>
        [litres(s.shiftVolume), amount(s.shiftAmount), litres(s.totalVolume), amount(s.totalAmount), dbLitres(s.fo_volume), amount(s.fo_amount)].map((c) => `<td class="num">${escapeHtml(c)}</td>`).join('');
      const all = summarise('', shown);
      const pre = `<div class="section"><h3>${escapeHtml(t('fuel_movements.tank_summary'))}</h3><table><thead><tr>${[
        'fuel_movements.tank', 'fuel_movements.nozzles', 'fuel_movements.shift_volume_l', 'fuel_movements.shift_amount', 'fuel_movements.total_volume',
        'fuel_movements.total_amount', 'fuel_movements.db_volume', 'fuel_movements.db_amount',
      ]
        .map((k) => `<th>${escapeHtml(t(k))}</th>`)
        .join('')}</tr></thead><tbody>${tanks
        .map((s) => `<tr><td>${escapeHtml(s.tankName)}</td><td class="num">${s.rows.length}</td>${cells(s)}</tr>`)
        .join('')}<tr class="total"><td>${escapeHtml(t('report.total'))}</td><td class="num">${shown.length}</td>${cells(all)}</tr></tbody></table></div><h3>${escapeHtml(
        t('fuel_movements.nozzle_table'),
      )}</h3>`;
      await printData(shown, {
        filename: 'fuel_movements',
        title: t('menu.report.fuel_movements'),
        orientation: 'landscape',
        preTableHTML: pre,
        columns: [
          { key: 'dispenserName', header: t('fuel_movements.dispenser') },
          { key: 'address', header: t('fuel_movements.hose') },
          { key: 'tankName', header: t('fuel_movements.tank') },
          { key: 'shiftVolume', header: t('fuel_movements.shift_volume_l'), align: 'right', formatter: (v) => litres(v as number | null) },
          { key: 'shiftAmount', header: t('fuel_movements.shift_amount'), align: 'right', formatter: (v) => amount(v as number | null) },
          { key: 'fo_volume', header: t('fuel_movements.db_volume'), align: 'right', formatter: (v) => dbLitres(Number(v)) },
          { key: 'fo_amount', header: t('fuel_movements.db_amount'), align: 'right', formatter: (v) => amount(Number(v)) },
        ],
      });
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
      <section data-testid="tank-summary">
        <h2>{t('fuel_movements.tank_summary')}</h2>
        <p className="kv-muted">{t('fuel_movements.tank_summary_hint')}</p>
        {tanks.length === 0 ? (
          <p className="kv-muted">{t(filtered ? 'fuel_movements.no_tanks_filtered' : 'fuel_movements.no_tanks')}</p>
        ) : (
          <div className="kv-cards">
            {tanks.map((s) => (
              <article key={s.tankName} className="kv-card" data-testid={`tank-${s.tankName}`}>
                <header className="kv-report-line">
                  <h3>{s.tankName}</h3>
                  <span className="kv-badge">{t('fuel_movements.nozzles_count', { count: s.rows.length })}</span>
                </header>
                <p>
                  {t('fuel_movements.by_shift_counters')}: {litres(s.shiftVolume)} л · {amount(s.shiftAmount)}
                </p>
                <p>
                  {t('fuel_movements.total_counters')}: {litres(s.totalVolume)} л · {amount(s.totalAmount)}
                </p>
                <p>
                  {t('fuel_movements.period_db')}: {dbLitres(s.fo_volume)} л · {amount(s.fo_amount)}
                </p>
                <p className="kv-muted">
                  {t('fuel_movements.last_update')}: {s.lastUpdated ? clock(s.lastUpdated) : '—'}
                </p>
                <Button type="button" size="small" text label={t('fuel_movements.more')} onClick={() => setTankOpen(s.tankName)} />
              </article>
            ))}
          </div>
        )}
      </section>
      <section>
        <h2>{t('fuel_movements.nozzle_table')}</h2>
        <p className="kv-muted">{t('fuel_movements.nozzle_table_hint', { length: shown.length })}</p>
        {shown.length === 0 ? (
          <p className="kv-muted">{t(filtered ? 'fuel_movements.no_data_filtered' : 'fuel_movements.no_rows')}</p>
        ) : (
          <table className="kv-table kv-report-table" data-testid="counter-table">
            <thead>
              <tr>
                {['dispenser', 'hose', 'tank', 'shift_figures', 'totals', 'calc_totals', 'discrepancy', 'last_update'].map((k) => (
                  <th key={k}>{t(`fuel_movements.${k}`)}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {shown.map((r) => (
                <tr key={r.nozzleId} className="kv-clickable" data-testid={`counter-${r.nozzleId}`} onClick={() => setNozzle(r)}>
                  <td>{r.dispenserName}</td>
                  <td>@:{r.address}</td>
                  <td>{r.tankName}</td>
                  <td className="kv-num">
                    {litres(r.shiftVolume)} / {amount(r.shiftAmount)}
                  </td>
                  <td className="kv-num">
                    {litres(r.totalVolume)} / {amount(r.totalAmount)}
                  </td>
                  <td className="kv-num">
                    {dbLitres(r.fo_volume)} / {amount(r.fo_amount)}
                  </td>
                  <td className="kv-num" data-testid="counter-diff">
                    <Diff r={r} />
                  </td>
                  <td>{clock(r.lastUpdated)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      <Dialog visible={filtersOpen} onHide={() => setFiltersOpen(false)} modal header={t('report.filters')} className="kv-filter-dialog">
        <ShiftOrRange value={form.date} onChange={(date) => setForm({ ...form, date })} />
        <ChoiceField label={t('fuel_movements.choose_dispenser')} all={t('fuel_movements.all_dispensers')} value={form.dispenser} options={plainChoices(dispenserNames)} onChange={(dispenser) => setForm({ ...form, dispenser })} />
        <ChoiceField label={t('fuel_movements.tank')} all={t('fuel_movements.all_tanks')} value={form.tank} options={plainChoices(tankList)} onChange={(tank) => setForm({ ...form, tank })} />
        <ChoiceField
          label={t('fuel_movements.discrepancy')}
          all={t('fuel_movements.all_nozzles')}
          value={form.onlyDiscrepancies ? '1' : ''}
          options={[{ value: '1', label: t('fuel_movements.only_discrepancies') }]}
          onChange={(v) => setForm({ ...form, onlyDiscrepancies: v === '1' })}
        />
        <label className="kv-field">
          <span>{t('report.search')}</span>
          <InputText placeholder={t('fuel_movements.search_placeholder')} aria-label={t('report.search')} value={form.search} onChange={(e) => setForm({ ...form, search: e.target.value })} />
        </label>
        <div className="kv-form-buttons">
          {(filtered || dateFilterRange(form.date)) && <Button type="button" text label={t('report.clear_filters')} onClick={() => void clearFilters()} />}
          <Button type="button" icon={loadingTotals ? 'pi pi-spin pi-spinner' : undefined} label={t(loadingTotals ? 'fuel_movements.loading' : 'report.apply')} disabled={loadingTotals} onClick={() => void applyFilters(form)} />
        </div>
      </Dialog>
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
