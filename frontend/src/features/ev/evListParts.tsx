// Pieces shared by the EV list screens: whether the charging service is connected (asked on
// opening), the not-connected notice, a figure tile and a plain table.
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatDate, formatFixed } from '@/lib/format';
import { useCsmsStatusStore } from '@/features/ev/stores';

/** null while the core has not answered yet. */
export function useCsmsConnected(): boolean | null {
  const [connected, setConnected] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    useCsmsStatusStore
      .getState()
      .getStatus()
      .then((s) => live && setConnected(Boolean(s?.connected)))
      .catch(() => live && setConnected(false));
    return () => {
      live = false;
    };
  }, []);
  return connected;
}

export function NotConnected() {
  const { t } = useTranslation();
  return (
    <div className="kv-ev-card" data-testid="ev-not-connected">
      <strong>{t('ev_lists.not_connected')}</strong>
      <p>{t('ev_lists.connect_first')}</p>
    </div>
  );
}

export function EvTile({ label, value, tone }: { label: string; value: ReactNode; tone?: 'danger' | 'warn' }) {
  return (
    <div className={`kv-ev-tile${tone ? ` kv-ev-${tone}` : ''}`}>
      <small data-testid="ev-tile-label">{label}</small>
      <b data-testid="ev-tile-value">{value}</b>
    </div>
  );
}

export function EvTable({ head, rows, empty, testId }: { head: string[]; rows: ReactNode[][]; empty: string; testId: string }) {
  const { t } = useTranslation();
  return (
    <table className="kv-ev-table" data-testid={testId}>
      <thead>
        <tr>
          {head.map((h) => (
            <th key={h}>{h}</th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.length === 0 ? (
          <tr>
            <td colSpan={head.length}>{empty || t('ev_lists.empty')}</td>
          </tr>
        ) : (
          rows.map((r, i) => (
            <tr key={i}>
              {r.map((c, j) => (
                <td key={j}>{c}</td>
              ))}
            </tr>
          ))
        )}
      </tbody>
    </table>
  );
}

/** A day in the interface language's form; "—" when missing or unreadable. */
export function dayText(value: string | null | undefined): string {
  const d = value ? new Date(value) : null;
  if (!d || Number.isNaN(d.getTime())) return '—';
  return formatDate(d);
}

export const kwh = (wh: number | null | undefined, digits = 2) => formatFixed(Number(wh ?? 0) / 1000, digits);
export const dash = (v: string | number | null | undefined) => (v === null || v === undefined || v === '' ? '—' : String(v));
