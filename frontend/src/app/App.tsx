// The main window's application: start-up work, the session gate, the router.
import { Suspense, lazy, useEffect, useState } from 'react';
import { RouterProvider } from 'react-router-dom';
import { transport } from '@/app/transport';
import { installSubscriptions } from '@/events/dispatch';
import { registerDefaultReloaders } from '@/stores/reloaders';
import { useSettingsStore } from '@/stores/settingsStore';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { loadAndSwitch } from '@/i18n';
import { applyTheme } from '@/shell/theme';
import { restoreSession } from '@/shell/session';
import { removeSplash } from '@/shell/splash';
import { createAppRouter } from '@/shell/AppRoutes';
import { preloadChunk } from '@/shell/lazyScreens';
import { afterFirstScreen } from '@/shell/firstScreen';
import { SCREEN_CHUNKS } from '@/app/routeTable';

const router = createAppRouter();

// The toast host and its component kit come after the first screen: messages shown before it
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
  const [settled, setSettled] = useState(false);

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
    const restored = restoreSession();
    void restored.finally(() => {
      setReady(true);
      removeSplash();
    });
    // Every route but the login lies inside the main frame, so its chunk comes after the first
    // screen too; a restored session loads it at once through its route. The product and order
    // stores stay out of the entry module: they come with their chunks.
    const stopWaiting = afterFirstScreen(restored, () => {
      setSettled(true);
      preloadChunk(SCREEN_CHUNKS.frame);
      void import('@/features/catalogue/productStore')
        .then(({ useProductStore }) => useProductStore.getState().loadProducts())
        .catch(() => undefined);
      void import('@/features/orders/orderStore')
        .then(({ useOrderStore }) => useOrderStore.getState().loadActiveOrders())
        .catch(() => undefined);
      void fetchConfigWithRetry();
    });
    return () => {
      unlisten?.();
      stopWaiting();
    };
  }, []);

  return (
    <>
      {settled ? (
        <Suspense fallback={null}>
          <ToastHost />
        </Suspense>
      ) : null}
      {ready ? <RouterProvider router={router} /> : null}
    </>
  );
}
