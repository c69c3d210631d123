// Small parts of the sync settings: the choice of what happens to the till's own data when it is
// paired, and the text of a sync state.
import { useTranslation } from 'react-i18next';
import type { PairingMode } from '@/features/settings/syncSetupApi';

export function ModeChoice({ mode, onChange, withHints }: { mode: PairingMode; onChange: (m: PairingMode) => void; withHints: boolean }) {
  const { t } = useTranslation();
  return (
    <fieldset className="kv-mode-choice">
      <legend>{t('sync_settings.local_data_question')}</legend>
      {(['merge', 'wipe'] as const).map((m) => (
        <label key={m}>
          <input type="radio" name="pairing-mode" value={m} checked={mode === m} onChange={() => onChange(m)} />
          {t(`sync_settings.mode_${m}`)}
          {withHints && <small className="kv-muted"> {t(`sync_settings.mode_${m}_hint`)}</small>}
        </label>
      ))}
    </fieldset>
  );
}

export function stateLabelKey(state: string | undefined): string {
  switch (state) {
    case 'Connected':
      return 'sync_settings.state_connected';
    case 'Syncing':
      return 'sync_settings.state_syncing';
    case 'Connecting':
      return 'sync_settings.state_connecting';
    case 'Reconnecting':
      return 'sync_settings.state_reconnecting';
    default:
      return 'sync_settings.state_disconnected';
  }
}
