// The remote start dialog of a charge point's screen: the ID tag, the connector (or the automatic
// choice) and an optional limit of energy, amount or time. Starting closes it at once and hands
// the arguments to the screen, which runs the start and shows its outcome.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CsmsChargePoint } from '@/api/records';
import {
  DEFAULT_ID_TAG, LIMIT_TYPES, remoteStartArgs, startConnectors, type LimitType, type RemoteStartArgs, type RemoteStartForm,
} from '@/features/ev/evRemoteStart';

/** `connectorId` is the connector whose card opened the dialog, null from the header. */
export interface RemoteStartRequest {
  connectorId: number | null;
}

const freshForm = (connectorId: number | null): RemoteStartForm => ({ idTag: DEFAULT_ID_TAG, connectorId, limitType: null, limitValue: '' });

export function EvRemoteStartDialog({
  point,
  request,
  onClose,
  onStart,
}: {
  point: CsmsChargePoint;
  request: RemoteStartRequest | null;
  onClose: () => void;
  onStart: (args: RemoteStartArgs) => void;
}) {
  const { t } = useTranslation();
  const [form, setForm] = useState<RemoteStartForm>(freshForm(null));
  useEffect(() => {
    if (request) setForm(freshForm(request.connectorId));
  }, [request]);
  const choices = startConnectors(point, request?.connectorId ?? null);
  const start = () => {
    onClose();
    onStart(remoteStartArgs(form));
  };
  const chooseLimit = (value: string) => {
    const limitType = (LIMIT_TYPES as string[]).includes(value) ? (value as LimitType) : null;
    setForm({ ...form, limitType, limitValue: limitType === null ? '' : form.limitValue });
  };
  return (
    <Dialog visible={request !== null} onHide={onClose} header={t('ev_stations.start_title')} modal data-testid="ev-start-dialog">
      <label className="kv-field">
        {t('ev_stations.id_tag')}
        <InputText
          value={form.idTag}
          placeholder="RFID Tag"
          required
          data-testid="ev-start-id-tag"
          onChange={(e) => setForm({ ...form, idTag: e.target.value })}
        />
      </label>
      <label className="kv-field">
        {t('ev_stations.start_connector')}
        <select
          className="p-inputtext"
          value={form.connectorId ?? ''}
          data-testid="ev-start-connector"
          onChange={(e) => setForm({ ...form, connectorId: e.target.value === '' ? null : Number(e.target.value) })}
        >
          <option value="">{t('ev_stations.connector_auto')}</option>
          {choices.map((c) => (
            <option key={c.id} value={c.connector_id}>
              {t('ev_stations.connector', { id: c.connector_id })}
            </option>
          ))}
        </select>
      </label>
      <label className="kv-field">
        {t('ev_stations.limit')}
        <select className="p-inputtext" value={form.limitType ?? ''} data-testid="ev-start-limit" onChange={(e) => chooseLimit(e.target.value)}>
          <option value="">{t('ev_stations.limit_none')}</option>
          {LIMIT_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(`ev_stations.limit_${type}`)}
            </option>
          ))}
        </select>
      </label>
      {form.limitType && (
        <label className="kv-field">
          <small className="kv-muted">{t(`ev_stations.limit_hint_${form.limitType}`)}</small>
          <InputText
            type="number"
            step={form.limitType === 'energy' ? 0.1 : 1}
            value={form.limitValue}
            placeholder={t(`ev_stations.limit_placeholder_${form.limitType}`)}
            data-testid="ev-start-value"
            onChange={(e) => setForm({ ...form, limitValue: e.target.value })}
          />
        </label>
      )}
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('ev_stations.cancel')} onClick={onClose} />
        <Button type="button" label={t('ev_stations.start')} disabled={form.idTag.trim() === ''} onClick={start} data-testid="ev-start-confirm" />
      </div>
    </Dialog>
  );
}
