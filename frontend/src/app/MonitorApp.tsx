// A dispenser-monitor window: its title bar and the dispenser grid (filled by the dispenser area).
import { lazy, Suspense, useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { transport } from '@/app/transport';
import { removeSplash } from '@/shell/splash';
import { useSettingsStore } from '@/stores/settingsStore';
import { loadAndSwitch } from '@/i18n';

const MonitorView = lazy(() => import('@/features/sales/screens').then((m) => ({ default: m.DispenserMonitorView })));

export function MonitorApp() {
  const { t } = useTranslation();
  const lang = useSettingsStore((s) => s.data.lang);
  useEffect(() => {
    removeSplash(true);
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
        <span>{t('dispenser_monitoring.title')}</span>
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
