// A dispenser-monitor window: its title bar and the dispenser grid (filled by the dispenser area).
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { transport } from '@/app/transport';
import { removeSplash } from '@/shell/splash';
import { useSettingsStore } from '@/stores/settingsStore';
import { loadAndSwitch, loadScreenTexts } from '@/i18n';

// The grid and the bar's title wait for the whole catalogue (the entry module holds only the
// start texts).
const MonitorView = lazy(async () => {
  const [m] = await Promise.all([import('@/features/sales/screens'), loadScreenTexts()]);
  return { default: m.DispenserMonitorView };
});

export function MonitorApp() {
  const { t } = useTranslation();
  const lang = useSettingsStore((s) => s.data.lang);
  const [texts, setTexts] = useState(false);
  useEffect(() => {
    removeSplash(true);
    loadScreenTexts()
      .then(() => setTexts(true))
      .catch(() => undefined);
    const onStorage = (e: StorageEvent) => {
      if (e.key === 'settings-storage') void useSettingsStore.persist.rehydrate();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  useEffect(() => {
    void loadAndSwitch(lang).catch(() => undefined);
  }, [lang]);
  return (
    <div className="kv-monitor">
      <div className="kv-monitor-bar" onMouseDown={() => void transport().invoke('plugin:window|start_dragging').catch(() => undefined)}>
        <span>{texts ? t('dispenser_monitoring.title') : ''}</span>
        <button type="button" onClick={() => void transport().invoke('plugin:window|close').catch(() => undefined)}>
          {t('common.close')}
        </button>
      </div>
      <Suspense fallback={null}>
        <MonitorView />
      </Suspense>
    </div>
  );
}
