// The header's sync chip: the engine's state as "sync:status" last reported it (the event
// dispatcher keeps it in the sync store); opens the settings screen.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router-dom';
import { paths } from '@/shell/paths';
import { useSyncStore } from '@/stores/syncStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { syncStateTone } from '@/features/settings/syncModel';

const STATE_KEYS: Record<string, string> = {
  Connected: 'sync_settings.state_connected',
  Syncing: 'sync_settings.state_syncing',
  Connecting: 'sync_settings.state_connecting',
  Reconnecting: 'sync_settings.state_reconnecting',
};

export function SyncStatusChip() {
  const { t } = useTranslation();
  const status = useSyncStore((s) => s.status);
  const refresh = useSyncStore((s) => s.refresh);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  const registered = useDeviceConfigStore((s) => Boolean(s.deviceConfig?.is_registered));
  const state = status?.state;
  // A till that is not paired has no engine to report on: no state beside the shift.
  if (!status?.device_id && !registered) return null;
  const label = t(STATE_KEYS[state ?? ''] ?? 'sync_settings.state_disconnected');
  return (
    <Link
      to={paths.settings()}
      className={`kv-sync-chip kv-sync-${syncStateTone(state)}`}
      data-testid="sync-chip"
      data-state={state ?? ''}
      aria-label={t('sync_settings.chip_label', { state: label })}
      title={t('sync_settings.chip_label', { state: label })}
    >
      <i className="pi pi-sync" aria-hidden="true" /> {label}
    </Link>
  );
}
