// The station tabs of a charge point's screen: the connectors' prices with the shift figures,
// the station commands and the configuration keys, and the box that shows a command's outcome.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText } from '@/app/toast';
import type { CommandResponse, CsmsChargePoint, CsmsConfigurationResponse, CsmsConnector, EvShiftConnectorRow } from '@/api/records';
import { fromHundredths, groupConfiguration, realConnectors, toHundredths, triggerMessages } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';

const isV2 = (version: string | null | undefined) => version === '2.0.1' || version === '2.1';

export interface CommandOutcome {
  ok: boolean;
  text: string;
}

const accepted = (r: CommandResponse) => r.status.toLowerCase() === 'accepted';
const describe = (label: string, r: CommandResponse) => `${label}: ${r.status}${r.message ? ` — ${r.message}` : ''}`;

export function OutcomeBox({ outcome, testId = 'ev-command-outcome' }: { outcome: CommandOutcome | null; testId?: string }) {
  if (!outcome) return null;
  return (
    <div className={outcome.ok ? 'kv-tone-success' : 'kv-tone-danger'} data-testid={testId} data-ok={outcome.ok}>
      {outcome.text}
    </div>
  );
}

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
              {t('ev_stations.price_per_kwh')}: {fromHundredths(c.price_per_kwh).toFixed(2)} {c.currency ?? 'UZS'} / {t('ev_stations.per_kwh')}
            </div>
            {(c.total_energy_delivered_wh ?? 0) > 0 && (
              <div>
                {t('ev_stations.total_all_time')}: {((c.total_energy_delivered_wh ?? 0) / 1000).toFixed(2)} {t('ev_stations.per_kwh')} ·{' '}
                {fromHundredths(c.total_amount_billed)} · {t('ev_stations.sessions', { count: c.total_sessions ?? 0 })}
              </div>
            )}
            {shift && (
              <div data-testid="ev-pricing-shift">
                {t('ev_stations.shift_counters')}: {shift.total_energy_kwh.toFixed(2)} {t('ev_stations.per_kwh')} · {shift.total_amount} ·{' '}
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

export function CommandsTab({ point }: { point: CsmsChargePoint }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<CommandOutcome | null>(null);
  if (!point.is_online)
    return (
      <div className="kv-empty" data-testid="ev-commands-tab">
        <h3>{t('ev_stations.station_offline')}</h3>
        <p>{t('ev_stations.commands_offline')}</p>
      </div>
    );
  const run = async (label: string, send: () => Promise<CommandResponse>) => {
    setBusy(true);
    try {
      const answer = await send();
      setOutcome({ ok: accepted(answer), text: describe(label, answer) });
    } catch (e) {
      setOutcome({ ok: false, text: `${label}: ${failureText(e)}` });
    } finally {
      setBusy(false);
    }
  };
  const id = point.identity;
  return (
    <div data-testid="ev-commands-tab">
      <OutcomeBox outcome={outcome} />
      <div className="kv-form-buttons">
        <Button type="button" disabled={busy} label={t('ev_stations.clear_cache')} onClick={() => void run(t('ev_stations.clear_cache'), () => useStationStore.getState().clearCache(id))} />
      </div>
      <h4>{t('ev_stations.reboot')}</h4>
      <div className="kv-form-buttons">
        <Button type="button" disabled={busy} label={t('ev_stations.soft_reset')} onClick={() => void run(t('ev_stations.soft_reset'), () => useStationStore.getState().reset(id, 'Soft'))} />
        <Button type="button" disabled={busy} severity="danger" label={t('ev_stations.hard_reset')} onClick={() => void run(t('ev_stations.hard_reset'), () => useStationStore.getState().reset(id, 'Hard'))} />
      </div>
      <h4>
        {t('ev_stations.trigger')} ({point.ocpp_version ?? '—'})
      </h4>
      <div className="kv-form-buttons">
        {triggerMessages(point.ocpp_version).map((m) => (
          <Button key={m} type="button" outlined disabled={busy} label={m} onClick={() => void run(m, () => useStationStore.getState().triggerMessage(id, m))} />
        ))}
      </div>
      {isV2(point.ocpp_version) && (
        <div className="kv-card">
          <h4>OCPP 2.0.1</h4>
          <Button type="button" outlined disabled={busy} label={t('ev_stations.base_report')} onClick={() => void run(t('ev_stations.base_report'), () => useStationStore.getState().triggerMessage(id, 'GetBaseReport'))} />
        </div>
      )}
    </div>
  );
}

export function ConfigurationTab({ point }: { point: CsmsChargePoint }) {
  const { t } = useTranslation();
  const [config, setConfig] = useState<CsmsConfigurationResponse | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ key: string; value: string } | null>(null);
  const [outcome, setOutcome] = useState<CommandOutcome | null>(null);
  const id = point.identity;
  const load = useCallback(() => {
    useStationStore
      .getState()
      .getConfiguration(id)
      .then((c) => {
        setConfig(c);
        setError(null);
      })
      .catch(() => setError(t('ev_stations.config_load_error')));
  }, [id, t]);
  const v2 = isV2(point.ocpp_version);
  useEffect(() => {
    if (!v2) load();
  }, [v2, load]);
  const change = async (key: string, value: string) => {
    try {
      const answer = await useStationStore.getState().changeConfiguration(id, key, value);
      setOutcome({ ok: accepted(answer), text: describe(key, answer) });
    } catch (e) {
      setOutcome({ ok: false, text: `${key}: ${failureText(e)}` });
    }
    setEditing(null);
    if (!v2) load();
  };
  if (v2) return <VariableForms chargePointId={id} />;
  return (
    <div data-testid="ev-configuration-tab">
      <div className="kv-page-tools">
        {config && <span>{t('ev_stations.config_count', { count: config.configuration.length })}</span>}
        <Button type="button" icon="pi pi-refresh" label={t('ev_stations.refresh')} onClick={load} />
      </div>
      <OutcomeBox outcome={outcome} />
      {error && <div className="kv-warning">{error}</div>}
      {config &&
        groupConfiguration(config.configuration).map(([group, values]) => (
          <div className="kv-card" key={group}>
            <h4>{group}</h4>
            {values.map((v) => (
              <div className="kv-card-field" key={v.key} data-testid="ev-config-key" data-key={v.key}>
                <span>{v.key}</span>{' '}
                {editing?.key === v.key ? (
                  <InputText
                    autoFocus
                    value={editing.value}
                    data-testid="ev-config-input"
                    onChange={(e) => setEditing({ key: v.key, value: e.target.value })}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') void change(v.key, editing.value);
                      if (e.key === 'Escape') setEditing(null);
                    }}
                  />
                ) : (
                  <strong data-testid="ev-config-value">{v.value ?? '—'}</strong>
                )}{' '}
                {v.readonly ? (
                  <span className="kv-badge">RO</span>
                ) : (
                  editing?.key !== v.key && (
                    <Button type="button" text label={t('ev_stations.edit')} data-testid="ev-config-edit" onClick={() => setEditing({ key: v.key, value: v.value ?? '' })} />
                  )
                )}
              </div>
            ))}
          </div>
        ))}
      {config && config.unknown_keys.length > 0 && (
        <p className="kv-muted">
          {t('ev_stations.unknown_keys')}: {config.unknown_keys.join(', ')}
        </p>
      )}
    </div>
  );
}

function VariableForms({ chargePointId }: { chargePointId: string }) {
  const { t } = useTranslation();
  const [read, setRead] = useState({ component: '', variable: '' });
  const [write, setWrite] = useState({ component: '', variable: '', value: '' });
  const [shown, setShown] = useState<string | null>(null);
  const [outcome, setOutcome] = useState<CommandOutcome | null>(null);
  const get = async () => {
    try {
      const answer = await useStationStore.getState().getConfiguration(chargePointId, [`${read.component}.${read.variable}`]);
      setShown(JSON.stringify(answer, null, 2));
      setOutcome({ ok: true, text: t('ev_stations.command_sent') });
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) });
    }
  };
  const set = async () => {
    try {
      const answer = await useStationStore.getState().changeConfiguration(chargePointId, `${write.component}.${write.variable}`, write.value);
      setOutcome({ ok: accepted(answer), text: `${t('ev_stations.config_saved')}: ${answer.status}` });
    } catch (e) {
      setOutcome({ ok: false, text: failureText(e) });
    }
  };
  return (
    <div data-testid="ev-configuration-tab">
      <p className="kv-muted">{t('ev_stations.v2_help')}</p>
      <OutcomeBox outcome={outcome} />
      <h4>{t('ev_stations.get_variable')}</h4>
      <InputText placeholder={t('ev_stations.component')} value={read.component} onChange={(e) => setRead({ ...read, component: e.target.value })} />
      <InputText placeholder={t('ev_stations.variable')} value={read.variable} onChange={(e) => setRead({ ...read, variable: e.target.value })} />
      <Button type="button" label={t('ev_stations.get')} disabled={!read.component || !read.variable} onClick={() => void get()} />
      {shown && <pre>{shown}</pre>}
      <h4>{t('ev_stations.set_variable')}</h4>
      <InputText placeholder={t('ev_stations.component')} value={write.component} onChange={(e) => setWrite({ ...write, component: e.target.value })} />
      <InputText placeholder={t('ev_stations.variable')} value={write.variable} onChange={(e) => setWrite({ ...write, variable: e.target.value })} />
      <InputText placeholder={t('ev_stations.value')} value={write.value} onChange={(e) => setWrite({ ...write, value: e.target.value })} />
      <Button type="button" label={t('ev_stations.set')} disabled={!write.component || !write.variable || !write.value} onClick={() => void set()} />
    </div>
  );
}
