// The configuration tab of a charge point's screen: an OCPP 1.6 charger's keys in their groups,
// each writable one editable in place; a 2.0.1 charger's variables read and written by name.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import type { CsmsChargePoint, CsmsConfigurationResponse } from '@/api/records';
import { failureText } from '@/app/toast';
import { groupConfiguration } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';
import { OutcomeBox, accepted, describe, isV2, type CommandOutcome } from '@/features/ev/EvStationTabs';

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
