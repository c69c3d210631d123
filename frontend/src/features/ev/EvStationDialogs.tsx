// The charge points screen's dialogs: registering a new charge point, and deleting one after
// naming the dispensers linked to it (the core unlinks them); a refused deletion stays open with
// its reason.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CsmsChargePoint, LinkedDispenserDTO } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useStationListStore } from '@/features/ev/stores';

export function AddStationDialog({ open, onClose, onSaved }: { open: boolean; onClose: () => void; onSaved: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState({ id: '', vendor: '', model: '', serial: '', connectors: '1' });
  const [saving, setSaving] = useState(false);
  const put = (name: keyof typeof form) => (e: React.ChangeEvent<HTMLInputElement>) => setForm({ ...form, [name]: e.target.value });
  const orNull = (text: string) => (text.trim() === '' ? null : text.trim());
  const save = async () => {
    const count = Number.parseInt(form.connectors, 10);
    setSaving(true);
    try {
      await useStationListStore.getState().create({
        id: form.id.trim(),
        vendor: orNull(form.vendor),
        model: orNull(form.model),
        serialNumber: orNull(form.serial),
        numConnectors: Number.isFinite(count) ? Math.min(10, Math.max(1, count)) : 1,
      });
      setForm({ id: '', vendor: '', model: '', serial: '', connectors: '1' });
      onClose();
      onSaved();
    } catch (e) {
      console.error('[EV stations] create failed:', e);
      showErrorToast(failureText(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible={open} onHide={onClose} header={t('ev_stations.add_title')} modal data-testid="ev-add-dialog">
      <p className="kv-muted">{t('ev_stations.add_hint')}</p>
      <label className="kv-field">
        {t('ev_stations.field_id')}
        <InputText value={form.id} onChange={put('id')} placeholder="CP001" data-testid="ev-add-id" />
      </label>
      {(['vendor', 'model', 'serial'] as const).map((name) => (
        <label className="kv-field" key={name}>
          {t(`ev_stations.field_${name}`)}
          <InputText value={form[name]} onChange={put(name)} placeholder={t('ev_stations.optional')} data-testid={`ev-add-${name}`} />
        </label>
      ))}
      <label className="kv-field">
        {t('ev_stations.field_connectors')}
        <InputText type="number" min={1} max={10} value={form.connectors} onChange={put('connectors')} data-testid="ev-add-connectors" />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('ev_stations.cancel')} onClick={onClose} />
        <Button
          type="button"
          label={saving ? t('ev_stations.saving') : t('ev_stations.save')}
          disabled={saving || form.id.trim() === ''}
          onClick={() => void save()}
          data-testid="ev-add-save"
        />
      </div>
    </Dialog>
  );
}

export function DeleteStationDialog({ point, onClose, onDeleted }: { point: CsmsChargePoint | null; onClose: () => void; onDeleted: () => void }) {
  const { t } = useTranslation();
  const [linked, setLinked] = useState<LinkedDispenserDTO[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setLinked([]);
    setError(null);
    if (!point) return;
    let live = true;
    useStationListStore
      .getState()
      .linkedDispensers(point.identity)
      .then((list) => live && setLinked(list))
      .catch(() => live && setLinked([]));
    return () => {
      live = false;
    };
  }, [point]);
  if (!point) return null;
  const remove = async () => {
    setBusy(true);
    try {
      await useStationListStore.getState().remove(point.identity);
      showSuccessToast(t('ev_stations.deleted', { id: point.identity }));
      onClose();
      onDeleted();
    } catch (e) {
      const text = failureText(e) || t('ev_stations.delete_failed');
      setError(text);
      showErrorToast(text);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} header={t('ev_stations.delete_title')} modal data-testid="ev-delete-dialog">
      <p>{t('ev_stations.delete_text', { id: point.identity })}</p>
      {linked.length > 0 && (
        <div className="kv-warning" data-testid="ev-delete-linked">
          <p>{t('ev_stations.linked_warning', { count: linked.length })}</p>
          <ul>
            {linked.map((d) => (
              <li key={d.id}>{d.name}</li>
            ))}
          </ul>
          <p>{t('ev_stations.linked_unlink')}</p>
        </div>
      )}
      {error && <p className="kv-field-error">{error}</p>}
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('ev_stations.cancel')} onClick={onClose} />
        <Button
          type="button"
          severity="danger"
          label={busy ? t('ev_stations.deleting') : t('ev_stations.delete')}
          disabled={busy}
          onClick={() => void remove()}
          data-testid="ev-delete-confirm"
        />
      </div>
    </Dialog>
  );
}
