// The settings screen: its tabs, each in a file of its own. The integration tab is shown only to
// an Administrator or a Manager (the core refuses its commands to anyone else).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/PageHeader';
import { CsmsTab } from '@/features/settings/CsmsTab';
import { IntegrationTab } from '@/features/settings/IntegrationTab';
import { SyncTab } from '@/features/settings/SyncTab';
import { useUserStore } from '@/stores/userStore';
import { managesIntegration } from '@/features/settings/integrationApi';

const SETTINGS_TABS = [
  { id: 'sync', label: 'sync_settings.tab', Tab: SyncTab, managersOnly: false },
  { id: 'integration', label: 'integration.tab', Tab: IntegrationTab, managersOnly: true },
  { id: 'csms', label: 'csms_settings.tab', Tab: CsmsTab, managersOnly: true },
] as const;

type TabId = (typeof SETTINGS_TABS)[number]['id'];

export function SettingsPage() {
  const { t } = useTranslation();
  const roles = useUserStore((s) => s.currentUser?.roles);
  const visible = SETTINGS_TABS.filter((tab) => !tab.managersOnly || managesIntegration(roles));
  const [active, setActive] = useState<TabId>('sync');
  const current = visible.find((tab) => tab.id === active) ?? visible[0];
  return (
    <div className="kv-page" data-testid="settings-page">
      <PageHeader title={t('menu.nav.settings')} showAddButton={false} showFilters={false} showSearch={false} />
      <div role="tablist" className="kv-tabs">
        {visible.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={tab.id === current.id}
            data-testid={`settings-tab-${tab.id}`}
            onClick={() => setActive(tab.id)}
          >
            {t(tab.label)}
          </button>
        ))}
      </div>
      <current.Tab />
    </div>
  );
}
