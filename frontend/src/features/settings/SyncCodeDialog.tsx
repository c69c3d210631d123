// Pairing with the portal by a one-time code (or the till's QR code), with the choice of what
// happens to the till's own data and the wait the portal asks for after too many tries.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import { failureText } from '@/app/toast';
import { PairingQr } from '@/features/settings/PairingQr';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { errorSentence } from '@/lib/errorText';
import type { PairingMode } from '@/features/settings/syncSetupApi';
import { cooldownSeconds, pairingQrText } from '@/features/settings/syncModel';
import { useSyncSetupStore } from '@/features/settings/syncSetupStore';
import { ModeChoice } from '@/features/settings/syncParts';

export function CodeDialog({ open, onClose, onPaired }: { open: boolean; onClose: () => void; onPaired: (company: string) => void }) {
  const { t } = useTranslation();
  const config = useDeviceConfigStore((s) => s.deviceConfig);
  const paired = !!(config?.is_registered && config?.device_token);
  const [code, setCode] = useState('');
  const [mode, setMode] = useState<PairingMode>('merge');
  const [ack, setAck] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [cooldownUntil, setCooldownUntil] = useState(0);
  const [secondsLeft, setSecondsLeft] = useState(0);

  useEffect(() => {
    if (!cooldownUntil) return;
    const tick = () => {
      const left = Math.ceil((cooldownUntil - Date.now()) / 1000);
      if (left <= 0) {
        setCooldownUntil(0);
        setSecondsLeft(0);
      } else {
        setSecondsLeft(left);
      }
    };
    tick();
    const timer = setInterval(tick, 500);
    return () => clearInterval(timer);
  }, [cooldownUntil]);

  const close = () => {
    setCode('');
    setError(null);
    setAck(false);
    onClose();
  };
  const needsAck = paired && mode === 'wipe' && !ack;
  const submit = async () => {
    const trimmed = code.trim().toUpperCase();
    if (!trimmed) return setError(t('sync_settings.enter_code'));
    if (needsAck) return setError(t('sync_settings.confirm_wipe'));
    setBusy(true);
    setError(null);
    try {
      const reply = await useSyncSetupStore.getState().pairByCode(trimmed, mode);
      if (reply.success) {
        setCode('');
        setAck(false);
        onPaired(reply.company_name ?? '');
      } else {
        setError(reply.error ?? t('sync_settings.unknown_error'));
      }
    } catch (e) {
      const text = failureText(e);
      setError(text);
      const wait = cooldownSeconds(text);
      if (wait) setCooldownUntil(Date.now() + wait * 1000);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog visible={open} onHide={close} header={t('sync_settings.code_title')} modal data-testid="sync-code-dialog">
      <p className="kv-muted">{t('sync_settings.code_hint')}</p>
      {config?.device_uuid && (
        <>
          <div className="kv-dashed" data-testid="sync-pairing-qr">
            <p>{t('sync_settings.qr_hint')}</p>
            <PairingQr text={pairingQrText(config.device_uuid, config.device_name)} label={t('sync_settings.qr_label')} />
            <code>{config.device_uuid}</code>
          </div>
          <div className="kv-divider">{t('sync_settings.or_enter_code')}</div>
        </>
      )}
      <label htmlFor="sync-code">{t('sync_settings.code_label')}</label>
      <InputText
        id="sync-code"
        data-testid="sync-code"
        value={code}
        placeholder="ABCD1234"
        className="kv-mono kv-center"
        // Blanks are no part of a code: dropped as typed or pasted, before the 8 characters count.
        onChange={(e) => setCode(e.target.value.replace(/\s+/g, '').toUpperCase().slice(0, 8))}
      />
      {config?.base_url && <p className="kv-muted">{t('sync_settings.server_used', { url: config.base_url })}</p>}
      <ModeChoice mode={mode} onChange={setMode} withHints />
      {paired && mode === 'wipe' && (
        <div className="kv-warning" data-testid="sync-wipe-warning">
          <p>{t('sync_settings.wipe_warning')}</p>
          <label>
            <input type="checkbox" checked={ack} onChange={(e) => setAck(e.target.checked)} />
            {t('sync_settings.wipe_ack')}
          </label>
        </div>
      )}
      {error && (
        <p className="kv-error" role="alert" data-testid="sync-code-error">
          {errorSentence(error)}
        </p>
      )}
      <div className="kv-form-buttons">
        <Button
          type="button"
          data-testid="sync-code-submit"
          label={cooldownUntil ? t('sync_settings.wait_seconds', { s: secondsLeft }) : t('sync_settings.connect')}
          loading={busy}
          disabled={busy || !!cooldownUntil || !code.trim() || needsAck}
          onClick={() => void submit()}
        />
      </div>
    </Dialog>
  );
}
