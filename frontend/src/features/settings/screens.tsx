// The settings screen: its tabs, each in a file of its own. The tab shown is the URL's "tab"
// query; the tabs marked managersOnly are shown only to an Administrator or a Manager (the core
// refuses their commands to anyone else).
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useSearchParams } from 'react-router-dom';
import { transport } from '@/app/transport';
import { showErrorToast, showSuccessToast } from '@/app/toast';
import { PageHeader } from '@/components/PageHeader';
import { DeviceTab } from '@/features/settings/DeviceTab';
import { GeneralTab } from '@/features/settings/GeneralTab';
import { CsmsTab } from '@/features/settings/CsmsTab';
import { IntegrationTab } from '@/features/settings/IntegrationTab';
import { MonitoringTab } from '@/features/settings/MonitoringTab';
import { PrintingTab } from '@/features/settings/PrintingTab';
import { SyncTab } from '@/features/settings/SyncTab';
import { currentLanguage, loadAndSwitch } from '@/i18n';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useSettingsStore } from '@/stores/settingsStore';
import { useUserStore } from '@/stores/userStore';
import { claimErrorText, pickTab, visibleTabs, type ClaimError } from '@/features/settings/settingsModel';
import '@/features/settings/settings.css';

// Each tab's icon in the side list.
const TAB_ICONS: Partial<Record<string, string>> = {
  general: 'pi pi-sliders-h',
  printing: 'pi pi-print',
  monitoring: 'pi pi-table',
  device: 'pi pi-receipt',
  sync: 'pi pi-sync',
  csms: 'pi pi-bolt',
  integration: 'pi pi-share-alt',
};

const SETTINGS_TABS = [
  { id: 'general', label: 'settings.general', Tab: GeneralTab, managersOnly: false },
  { id: 'printing', label: 'settings.nav_printing', Tab: PrintingTab, managersOnly: false },
  { id: 'monitoring', label: 'dispenser_monitoring.title', Tab: MonitoringTab, managersOnly: false },
  { id: 'device', label: 'settings.nav_receipt', Tab: DeviceTab, managersOnly: true },
  { id: 'sync', label: 'sync_settings.tab', Tab: SyncTab, managersOnly: true },
  { id: 'csms', label: 'csms_settings.tab', Tab: CsmsTab, managersOnly: true },
  { id: 'integration', label: 'integration.tab', Tab: IntegrationTab, managersOnly: true },
] as const;

/** The device configuration is fetched on opening and again when the portal registers the till. */
function useDeviceEvents() {
  useEffect(() => {
    const store = useDeviceConfigStore.getState();
    void store.fetchDeviceConfig().then((c) => {
      if (!c) console.error('[Settings] device config not loaded:', useDeviceConfigStore.getState().error);
    });
    let gone = false;
    const unlistens: (() => void)[] = [];
    const keep = (u: () => void) => (gone ? u() : unlistens.push(u));
    const bridge = transport();
    void bridge
      .listen('device:registered', () => {
        void useDeviceConfigStore.getState().fetchDeviceConfig();
        showSuccessToast('settings.sync_device_registered');
      })
      .then(keep)
      .catch(() => undefined);
    void bridge
      .listen<ClaimError>('sync:claim-error', (e) => showErrorToast(claimErrorText(e.payload ?? {})))
      .then(keep)
      .catch(() => undefined);
    return () => {
      gone = true;
      unlistens.forEach((u) => u());
    };
  }, []);
}

/** While the screen is shown, a stored language that differs from the one shown (another
 *  window chose it) applies again. */
function useStoredLanguage() {
  const lang = useSettingsStore((s) => s.data.lang) ?? 'ru';
  useEffect(() => {
    if (lang !== currentLanguage()) loadAndSwitch(lang).catch(() => showErrorToast('settings.language_load_error'));
  }, [lang]);
}

export function SettingsPage() {
  const { t } = useTranslation();
  const roles = useUserStore((s) => s.currentUser?.roles);
  const [query, setQuery] = useSearchParams();
  const visible = visibleTabs(SETTINGS_TABS, roles);
  const currentId = pickTab(
    visible.map((tab) => tab.id),
    query.get('tab'),
  );
  const current = visible.find((tab) => tab.id === currentId)!;
  useDeviceEvents();
  useStoredLanguage();
  return (
    <div className="kv-page kv-settings-page" data-testid="settings-page">
      <PageHeader title={t('menu.nav.settings')} showAddButton={false} showFilters={false} showSearch={false} />
      <div className="kv-settings-frame">
        <div role="tablist" aria-label={t('settings.tabs_label')} aria-orientation="vertical" className="kv-tabs kv-settings-tabs">
          {visible.map((tab) => (
            <button
              key={tab.id}
              type="button"
              role="tab"
              aria-selected={tab.id === current.id}
              data-testid={`settings-tab-${tab.id}`}
              onClick={() => setQuery({ tab: tab.id }, { replace: true })}
            >
              <i className={TAB_ICONS[tab.id] ?? 'pi pi-cog'} aria-hidden="true" />
              {t(tab.label)}
            </button>
          ))}
        </div>
        <div role="tabpanel" className="kv-settings-content">
          <current.Tab />
        </div>
      </div>
    </div>
  );
}
