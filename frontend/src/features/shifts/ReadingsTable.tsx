// The tank readings of a shift, one row per tank, each opening onto its nozzles' counters.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { ShiftData } from '@/api/records';
import { formatCentilitres, formatFixed, formatMoney } from '@/lib/format';
import { READING_FIELDS, readingValue } from '@/features/shifts/shiftModel';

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
                      formatFixed(row[f] ?? 0, 2)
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
