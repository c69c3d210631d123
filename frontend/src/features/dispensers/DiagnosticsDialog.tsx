// The diagnostics of one dispenser: what its protocol can read, asked in rounds (on opening and
// on "Запросить") and one read at a time; the pump's answers land in the dispenser store through
// "HubEvent" and are shown from there, per nozzle and for the chosen nozzle.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import type { DispenserEntity, NozzleEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { failureSentence } from '@/lib/errorText';
import { can, useCapabilities } from '@/features/dispensers/capabilities';
import { READS, useDiagnosticReads, type Read, type RowKey } from '@/features/dispensers/diagnosticReads';
import { useDispenserStore, type DispenserData } from '@/features/dispensers/dispenserStore';
import { useSalesEvents } from '@/features/sales/salesEvents';
import { formatFixed, formatMoney } from '@/lib/format';

const DASH = '—';
const litres = (centilitres: unknown) => (typeof centilitres === 'number' && Number.isFinite(centilitres) ? formatFixed(centilitres / 100, 2) : DASH);
const whole = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? formatMoney(n) : DASH);

interface AllTotalsLine {
  nozzle_no?: number;
  total_volume?: number;
  total_amount?: number;
}

/** A nozzle's totals: its own entry, else the pump's all-totals line of its address. */
function nozzleTotals(s: DispenserData, dispenserId: string, n: NozzleEntity): { volume?: number; amount?: number } {
  const own = n.id ? s.totals[n.id] : undefined;
  if (own) return { volume: own.totalVolume, amount: own.totalAmount };
  const line = ((s.pumpDiagnostics[dispenserId]?.allTotals ?? []) as AllTotalsLine[]).find((l) => Number(l.nozzle_no) === n.address);
  return line ? { volume: Number(line.total_volume), amount: Number(line.total_amount) } : {};
}

export function DiagnosticsDialog({ dispenser, onClose }: { dispenser: DispenserEntity; onClose: () => void }) {
  const { t } = useTranslation();
  // The pump's answers reach the dispenser store through "HubEvent" while the dialog is open.
  useSalesEvents();
  const nozzles = useMemo(() => [...dispenser.nozzles].filter((n) => n.id).sort((a, b) => a.address - b.address), [dispenser]);
  const [chosen, setChosen] = useState<string | null>(nozzles[0]?.id ?? null);
  const caps = useCapabilities(dispenser.port?.protocol);
  const data = useDispenserStore();
  const dispenserId = dispenser.id ?? '';
  const nozzleIds = useMemo(() => nozzles.map((n) => n.id as string), [nozzles]);
  const { running, round, readOne } = useDiagnosticReads(caps, nozzleIds);

  // One round when the dialog opens for a dispenser whose capabilities are known, and again when
  // its number of nozzles changes.
  useEffect(() => {
    if (caps) void round();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [Boolean(caps), dispenserId, nozzles.length]);

  const one = async (read: Read) => {
    if (!chosen) return;
    try {
      await readOne(read, chosen);
    } catch (e) {
      showErrorToast(failureSentence(e));
    }
  };

  const chosenNozzle = nozzles.find((n) => n.id === chosen) ?? null;
  const rowValue = (key: RowKey): string => {
    const id = chosenNozzle?.id ?? '';
    switch (key) {
      case 'unit_price':
        return whole(data.unitPrices[id]?.price);
      case 'total': {
        const totals = chosenNozzle ? nozzleTotals(data, dispenserId, chosenNozzle) : {};
        return totals.volume === undefined ? DASH : t('diagnostics.total_value', { volume: litres(totals.volume), amount: whole(totals.amount) });
      }
      case 'money_totalizer':
        return whole(data.totalizers[id]?.money);
      case 'volume_totalizer':
        return litres(data.totalizers[id]?.volume);
      case 'config': {
        const c = data.pumpConfigs[dispenserId];
        return c ? t('diagnostics.config_value', { nozzles: c.nozzles, money: c.money_dec, volume: c.volume_dec, ppu: c.ppu_dec }) : DASH;
      }
      case 'software_version':
        return data.pumpDiagnostics[dispenserId]?.softwareVersion ?? DASH;
      case 'volume_unit': {
        const unit = data.pumpDiagnostics[dispenserId]?.volumeUnit;
        return unit ? t(`diagnostics.unit.${unit}`) : DASH;
      }
      case 'all_totals': {
        const lines = (data.pumpDiagnostics[dispenserId]?.allTotals ?? []) as AllTotalsLine[];
        if (lines.length === 0) return DASH;
        return lines
          .map((l) => t('diagnostics.nozzle_totals_value', { nozzle: l.nozzle_no, volume: litres(Number(l.total_volume)), amount: whole(Number(l.total_amount)) }))
          .join('; ');
      }
    }
  };

  return (
    <Dialog visible modal onHide={onClose} header={t('diagnostics.title', { name: dispenser.name })} className="kv-form-dialog kv-diagnostics-dialog">
      <div className="kv-diagnostics-bar">
        {nozzles.length > 1 && (
          <label className="kv-field">
            {t('diagnostics.nozzle')}
            <select className="p-inputtext" value={chosen ?? ''} onChange={(e) => setChosen(e.target.value)}>
              {nozzles.map((n) => (
                <option key={n.id} value={n.id ?? ''}>
                  {n.address}
                </option>
              ))}
            </select>
          </label>
        )}
        <Button
          size="small"
          icon={running ? 'pi pi-spin pi-refresh' : 'pi pi-refresh'}
          label={t('diagnostics.request')}
          disabled={running || !caps}
          onClick={() => void round()}
          data-testid="diagnostics-round"
        />
      </div>
      <table className="kv-table kv-diagnostics-nozzles" data-testid="diagnostics-nozzles">
        <thead>
          <tr>
            <th>{t('nozzle.address')}</th>
            <th>{t('diagnostics.unit_price')}</th>
            <th>{t('diagnostics.total_volume_column')}</th>
            <th>{t('diagnostics.total_amount_column')}</th>
            <th>{t('diagnostics.money_totalizer')}</th>
            <th>{t('diagnostics.volume_totalizer')}</th>
          </tr>
        </thead>
        <tbody>
          {nozzles.map((n) => {
            const totals = nozzleTotals(data, dispenserId, n);
            const id = n.id ?? '';
            return (
              <tr key={id} data-testid={`diagnostics-nozzle-${n.address}`}>
                <td>{n.address}</td>
                <td>{whole(data.unitPrices[id]?.price)}</td>
                <td>{litres(totals.volume)}</td>
                <td>{whole(totals.amount)}</td>
                <td>{whole(data.totalizers[id]?.money)}</td>
                <td>{litres(data.totalizers[id]?.volume)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <table className="kv-diagnostics">
        <tbody>
          {READS.map((r) => {
            const supported = can(caps, r.capability);
            return (
              <tr key={r.key} data-testid={`diagnostics-${r.key}`}>
                <th>{t(`diagnostics.${r.key}`)}</th>
                <td data-testid={`answer-${r.key}`}>{rowValue(r.key)}</td>
                <td>
                  <Button
                    size="small"
                    outlined
                    label={t('diagnostics.request')}
                    disabled={!supported || !chosen}
                    tooltip={t(supported ? 'diagnostics.request' : 'dispenser.not_supported_by_protocol')}
                    tooltipOptions={{ showOnDisabled: true }}
                    onClick={() => void one(r)}
                  />
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </Dialog>
  );
}
