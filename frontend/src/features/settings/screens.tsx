// The settings screen: its tabs, each in a file of its own.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/PageHeader';
import { SyncTab } from '@/features/settings/SyncTab';

const SETTINGS_TABS = [{ id: 'sync', label: 'sync_settings.tab', Tab: SyncTab }] as const;

export function SettingsPage() {
  const { t } = useTranslation();
  const [active, setActive] = useState<(typeof SETTINGS_TABS)[number]['id']>('sync');
  const current = SETTINGS_TABS.find((tab) => tab.id === active) ?? SETTINGS_TABS[0];
  return (
    <div className="kv-page" data-testid="settings-page">
      <PageHeader title={t('menu.nav.settings')} showAddButton={false} showFilters={false} showSearch={false} />
      <div role="tablist" className="kv-tabs">
        {SETTINGS_TABS.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={tab.id === active}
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
