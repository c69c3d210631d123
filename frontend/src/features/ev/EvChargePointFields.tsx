// The EV part of the dispenser form: with the charging service switched on, a new EV charger is
// either registered on the service from here (its identity, connectors, vendor, model, serial
// number) or bound to a charge point the service already knows; a fuel dispenser, or an EV
// charger being edited, is bound by choice.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEntityForm } from '@/components/EntityForm';
import { NumberField, SelectField, TextField } from '@/features/equipment/FormFields';
import type { CsmsChargePoint } from '@/api/records';
import { useChargePointFieldsStore } from '@/features/ev/stores';
import { showSuccessToast } from '@/app/toast';
import { translate } from '@/i18n';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';

/** The form's EV members; none of them is stored with the dispenser. */
export interface EvChargerDraft {
  dispenser_type?: string;
  id?: string | null;
  csms_charge_point_id?: string | null;
  ev_create_in_csms?: boolean;
  ev_charge_point_identity?: string | null;
  ev_num_connectors?: number | null;
  ev_vendor?: string | null;
  ev_model?: string | null;
  ev_serial_number?: string | null;
}

const pointLabel = (p: CsmsChargePoint) => `${p.identity} (${p.vendor ?? '—'} ${p.model ?? ''})`.replace(' )', ')');

export function EvChargePointFields() {
  const { t } = useTranslation();
  const { register, watch } = useEntityForm<EvChargerDraft>();
  const csmsEnabled = Boolean(useDeviceConfigStore((s) => s.deviceConfig?.csms_enabled));
  const fetchConfig = useDeviceConfigStore((s) => s.fetchDeviceConfig);
  const [points, setPoints] = useState<CsmsChargePoint[]>([]);
  useEffect(() => {
    void fetchConfig();
  }, [fetchConfig]);
  useEffect(() => {
    if (!csmsEnabled) return;
    useChargePointFieldsStore
      .getState()
      .list()
      .then(setPoints)
      .catch((e) => console.error('[Dispensers] charge points failed:', e));
  }, [csmsEnabled]);
  if (!csmsEnabled) return null;
  const ev = watch('dispenser_type') === 'EvCharger';
  const creating = ev && !watch('id') && watch('ev_create_in_csms') !== false;
  return (
    <div data-testid="ev-charge-point-fields">
      {ev && <h4>{t('ev_stations.form_section')}</h4>}
      {ev && !watch('id') && (
        <label className="kv-check">
          <input type="checkbox" data-testid="ev-create-in-csms" {...register('ev_create_in_csms')} />
          {t('ev_stations.form_create')}
          <small className="kv-muted"> {t('ev_stations.form_create_hint')}</small>
        </label>
      )}
      {creating ? (
        <>
          <TextField name="ev_charge_point_identity" label="ev_stations.form_identity" placeholder="CP001" hint="ev_stations.form_identity_hint" />
          <NumberField name="ev_num_connectors" label="ev_stations.form_connectors" />
          <TextField name="ev_vendor" label="ev_stations.field_vendor" placeholder="ABB, Schneider, OCPP..." />
          <TextField name="ev_model" label="ev_stations.field_model" placeholder="Terra 54" />
          <TextField name="ev_serial_number" label="ev_stations.field_serial" placeholder="SN-12345" />
        </>
      ) : (
        <SelectField
          name="csms_charge_point_id"
          label="ev_stations.form_charge_point"
          none="equipment.none"
          options={points.map((p) => ({ value: p.id, label: pointLabel(p) }))}
        />
      )}
    </div>
  );
}

/** Before a new EV charger is saved with the create box on: its charge point registered on the
 *  service, whose id the dispenser is bound to. The EV members are dropped from the record. */
export async function withChargePoint<R extends EvChargerDraft>(record: R, csmsEnabled: boolean): Promise<Omit<R, keyof EvDraftOnly>> {
  const { ev_create_in_csms, ev_charge_point_identity, ev_num_connectors, ev_vendor, ev_model, ev_serial_number, ...stored } = record;
  if (!csmsEnabled || stored.dispenser_type !== 'EvCharger' || stored.id || ev_create_in_csms === false) return stored;
  const text = (v: string | null | undefined) => (v && v.trim() ? v.trim() : null);
  const identity = text(ev_charge_point_identity);
  // The service refuses a charge point without an identity in its own words; say it in ours.
  if (!identity) throw new Error(translate('ev_stations.form_identity_required'));
  const created = await useChargePointFieldsStore.getState().create({
    id: identity,
    vendor: text(ev_vendor),
    model: text(ev_model),
    serialNumber: text(ev_serial_number),
    numConnectors: ev_num_connectors ?? 1,
  });
  showSuccessToast('ev_stations.form_created');
  return { ...stored, csms_charge_point_id: created.id };
}

type EvDraftOnly = Pick<
  EvChargerDraft,
  'ev_create_in_csms' | 'ev_charge_point_identity' | 'ev_num_connectors' | 'ev_vendor' | 'ev_model' | 'ev_serial_number'
>;
