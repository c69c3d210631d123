// The main window's application: start-up work, the session gate, the router.
import { Suspense, lazy, useEffect, useState } from 'react';
import { RouterProvider } from 'react-router-dom';
import { transport } from '@/app/transport';
import { installSubscriptions } from '@/events/dispatch';
import { registerDefaultReloaders } from '@/stores/reloaders';
import { useSettingsStore } from '@/stores/settingsStore';
import { useProductStore } from '@/features/catalogue/productStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { orderApi } from '@/features/orders/orderApi';
import { loadAndSwitch } from '@/i18n';
import { applyTheme } from '@/shell/theme';
import { restoreSession } from '@/shell/session';
import { removeSplash } from '@/shell/splash';
import { createAppRouter } from '@/shell/AppRoutes';
import { preloadChunk } from '@/shell/lazyScreens';
import { SCREEN_CHUNKS } from '@/app/routeTable';

const router = createAppRouter();

// The toast host and its component kit come after the first paint: messages shown before it
// mounts wait in the notifier's queue.
const ToastHost = lazy(async () => ({ default: (await import('@/app/ToastHost')).ToastHost }));

async function fetchConfigWithRetry(): Promise<void> {
  const store = useDeviceConfigStore.getState();
  if (await store.fetchDeviceConfig()) return;
  console.error('[Config] Failed to load device config:', useDeviceConfigStore.getState().error);
  await new Promise((r) => setTimeout(r, 2000));
  await store.fetchDeviceConfig();
}

export function App() {
  const [ready, setReady] = useState(false);

  useEffect(() => {
    const settings = useSettingsStore.getState();
    if (!settings.isInitialized) {
      void loadAndSwitch(settings.data.lang).catch((e: unknown) => console.error('Failed to load language:', e));
      applyTheme(settings.data.theme);
      settings.setInitialized(true);
    }
    registerDefaultReloaders();
    let unlisten: (() => void) | null = null;
    void installSubscriptions(transport()).then((u) => (unlisten = u));
    void useProductStore.getState().loadProducts().catch(() => undefined);
    void orderApi.getActiveOrders().catch(() => undefined);
    void fetchConfigWithRetry();
    void restoreSession().finally(() => {
      setReady(true);
      removeSplash();
      // Every route but the login lies inside the main frame: fetch it once the first screen
      // has painted, so the login paints with the entry module alone.
      requestAnimationFrame(() => requestAnimationFrame(() => preloadChunk(SCREEN_CHUNKS.frame)));
    });
    return () => unlisten?.();
  }, []);

  return (
    <>
      <Suspense fallback={null}>
        <ToastHost />
      </Suspense>
      {ready ? <RouterProvider router={router} /> : null}
    </>
  );
}
