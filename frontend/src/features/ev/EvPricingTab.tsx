// The prices tab of a charge point's screen: each connector's price per kWh with its totals and
// the shift figures, and the dialog that changes a price (in hundredths, with its currency).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CsmsChargePoint, CsmsConnector, EvShiftConnectorRow } from '@/api/records';
import { failureText } from '@/app/toast';
import { fromHundredths, realConnectors, toHundredths } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';
import { formatFixed, formatMoneyIn, formatMoneyWithUnit } from '@/lib/format';

export function PricingTab({ point, onChanged }: { point: CsmsChargePoint; onChanged: () => void }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<EvShiftConnectorRow[]>([]);
  const [editing, setEditing] = useState<CsmsConnector | null>(null);
  const [price, setPrice] = useState('');
  const [currency, setCurrency] = useState('UZS');
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const loadRows = useCallback(() => {
    useStationStore
      .getState()
      .shiftData()
      .then(setRows)
      .catch((e) => console.error('[EV station] shift figures failed:', e));
  }, []);
  useEffect(loadRows, [loadRows]);
  const open = (c: CsmsConnector) => {
    setEditing(c);
    setPrice(String(fromHundredths(c.price_per_kwh)));
    setCurrency(c.currency ?? 'UZS');
    setError(null);
  };
  const save = async () => {
    if (!editing) return;
    try {
      await useStationStore.getState().updatePricing(point.identity, editing.connector_id, toHundredths(Number(price.replace(',', '.'))), currency);
      setSaved(true);
      setEditing(null);
      onChanged();
      loadRows();
    } catch (e) {
      setError(failureText(e));
    }
  };
  return (
    <div data-testid="ev-pricing-tab">
      <div className="kv-page-tools">
        <h3>{t('ev_stations.pricing_title')}</h3>
        <Button type="button" icon="pi pi-refresh" label={t('ev_stations.refresh')} onClick={loadRows} />
      </div>
      {saved && <div className="kv-tone-success">{t('ev_stations.pricing_saved')}</div>}
      {realConnectors(point).map((c) => {
        const shift = rows.find((r) => r.charge_point_id === point.identity && r.connector_id === c.connector_id);
        return (
          <div className="kv-card" key={c.id} data-testid="ev-pricing-card" data-connector={c.connector_id}>
            <div className="kv-card-head">
              <strong>{t('ev_stations.connector', { id: c.connector_id })}</strong>
              <Button type="button" icon="pi pi-pencil" text aria-label={t('ev_stations.edit_pricing')} onClick={() => open(c)} data-testid="ev-pricing-edit" />
            </div>
            <div data-testid="ev-pricing-price">
              {t('ev_stations.price_per_kwh')}: {formatMoneyIn(fromHundredths(c.price_per_kwh), c.currency, 2)} / {t('ev_stations.per_kwh')}
            </div>
            {(c.total_energy_delivered_wh ?? 0) > 0 && (
              <div>
                {t('ev_stations.total_all_time')}: {formatFixed((c.total_energy_delivered_wh ?? 0) / 1000, 2)} {t('ev_stations.per_kwh')} ·{' '}
                {formatMoneyIn(fromHundredths(c.total_amount_billed), c.currency, 2)} · {t('ev_stations.sessions', { count: c.total_sessions ?? 0 })}
              </div>
            )}
            {shift && (
              <div data-testid="ev-pricing-shift">
                {t('ev_stations.shift_counters')}: {formatFixed(shift.total_energy_kwh, 2)} {t('ev_stations.per_kwh')} · {formatMoneyWithUnit(shift.total_amount, 2)} ·{' '}
                {t('ev_stations.sessions', { count: shift.total_sessions })}
              </div>
            )}
          </div>
        );
      })}
      <Dialog visible={editing !== null} onHide={() => setEditing(null)} header={t('ev_stations.edit_pricing')} modal data-testid="ev-pricing-dialog">
        <p className="kv-muted">{t('ev_stations.edit_pricing_hint')}</p>
        <label className="kv-field">
          {t('ev_stations.price_per_kwh')}
          <InputText value={price} onChange={(e) => setPrice(e.target.value)} inputMode="decimal" data-testid="ev-pricing-input" />
          <small className="kv-muted">{t('ev_stations.price_help')}</small>
        </label>
        <label className="kv-field">
          {t('ev_stations.currency')}
          <InputText value={currency} onChange={(e) => setCurrency(e.target.value)} />
        </label>
        {error && <p className="kv-field-error">{error}</p>}
        <div className="kv-form-buttons">
          <Button type="button" outlined label={t('ev_stations.cancel')} onClick={() => setEditing(null)} />
          <Button type="button" label={t('ev_stations.save')} onClick={() => void save()} data-testid="ev-pricing-save" />
        </div>
      </Dialog>
    </div>
  );
}
