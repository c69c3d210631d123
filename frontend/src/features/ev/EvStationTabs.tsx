// The commands tab of a charge point's screen (cache, reboot, the messages it can be asked for),
// and the box that shows a command's outcome, which the other tabs share. The prices and the
// configuration tabs are in files of their own.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { failureText } from '@/app/toast';
import type { CommandResponse, CsmsChargePoint } from '@/api/records';
import { triggerMessages } from '@/features/ev/chargePointModel';
import { useStationStore } from '@/features/ev/stores';

export const isV2 = (version: string | null | undefined) => version === '2.0.1' || version === '2.1';

export interface CommandOutcome {
  ok: boolean;
  text: string;
}

export const accepted = (r: CommandResponse) => r.status.toLowerCase() === 'accepted';
export const describe = (label: string, r: CommandResponse) => `${label}: ${r.status}${r.message ? ` — ${r.message}` : ''}`;

export function OutcomeBox({ outcome, testId = 'ev-command-outcome' }: { outcome: CommandOutcome | null; testId?: string }) {
  if (!outcome) return null;
  return (
    <div className={outcome.ok ? 'kv-tone-success' : 'kv-tone-danger'} data-testid={testId} data-ok={outcome.ok}>
      {outcome.text}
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
