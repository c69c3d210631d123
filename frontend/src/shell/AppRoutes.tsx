// The router, made from the route table: the main frame's screens with their guards, the bare
// login routes, 404. The frame and every screen but the login and error pages load lazily.
import { Suspense, useState, type ComponentType, type ReactNode } from 'react';
import { Navigate, Outlet, createBrowserRouter, useLocation, useRouteError, type RouteObject } from 'react-router-dom';
import { SCREEN_CHUNKS, routeEntries, type EagerScreen, type RouteDef } from '@/app/routeTable';
import { lazyScreen } from '@/shell/lazyScreens';
import { RouteGuard } from '@/shell/RouteGuard';
import { SessionGate } from '@/shell/SessionGate';
import { LoginPage } from '@/shell/LoginPage';
import { AccessDeniedPage, NotFoundPage } from '@/shell/ErrorPages';
import { useUserStore } from '@/stores/userStore';
import { useSettingsStore } from '@/stores/settingsStore';

const EAGER: Record<EagerScreen, ComponentType> = {
  login: LoginPage,
  notFound: NotFoundPage,
  accessDenied: AccessDeniedPage,
};

/** Route errors go to the application's error boundary. */
function RethrowRouteError(): ReactNode {
  throw useRouteError();
}

function Bare() {
  return (
    <Suspense fallback={<div className="kv-loading">…</div>}>
      <Outlet />
    </Suspense>
  );
}

const Frame = lazyScreen(SCREEN_CHUNKS.frame, 'MainLayout');

/** The frame's routes that wait for a restored session, as the route table writes them ("/"). */
const SESSION_PATHS = new Set(
  routeEntries()
    .map(([, r]) => r)
    .filter((r) => r.layout === 'frame' && r.session)
    .map((r) => r.path),
);
const slashed = (path: string) => (path.endsWith('/') ? path : `${path}/`);

function FrameChunk() {
  return (
    <Suspense fallback={<div className="kv-loading">…</div>}>
      <Frame />
    </Suspense>
  );
}

/** The main frame, once its chunk has come; the splash has gone by then, so a bare placeholder.
 *  A window that opens on a session route ("/") with no user goes to the login through the
 *  session gate before the frame's chunk is fetched, so the start paints the login without
 *  loading and mounting the frame first. Decided once, when the frame's route mounts, so the
 *  frame is never mounted anew under a changed parent (its own effects handle a session that
 *  ends). In "csms" mode the frame decides, as its charging-service login stands for the
 *  session. */
function LazyFrame() {
  const { pathname } = useLocation();
  const user = useUserStore((s) => s.currentUser);
  const mode = useSettingsStore((s) => s.data.appMode);
  const [openedWithoutSession] = useState(() => !user && mode !== 'csms' && SESSION_PATHS.has(slashed(pathname)));
  if (openedWithoutSession)
    return (
      <SessionGate>
        <FrameChunk />
      </SessionGate>
    );
  return <FrameChunk />;
}

function screenOf(route: RouteDef): ComponentType {
  if (typeof route.screen === 'string') return EAGER[route.screen];
  const [chunk, name] = route.screen;
  return lazyScreen(SCREEN_CHUNKS[chunk], name);
}

/** One router entry: the screen inside its guard, inside the session gate where asked. */
export function routeObject(route: RouteDef): RouteObject {
  const Screen = screenOf(route);
  let element: ReactNode = <Screen />;
  if (route.guard) element = <RouteGuard permission={route.guard}>{element}</RouteGuard>;
  if (route.session) element = <SessionGate>{element}</SessionGate>;
  return route.path === '/' ? { index: true, element } : { path: route.path.slice(1), element };
}

export function buildRoutes(): RouteObject[] {
  const rows = routeEntries().map(([, r]) => r);
  const frame = rows.filter((r) => r.layout === 'frame').map(routeObject);
  const bare = rows.filter((r) => r.layout === 'bare').map(routeObject);
  const notFound = rows.find((r) => r.screen === 'notFound');
  return [
    { path: '/', element: <LazyFrame />, errorElement: <RethrowRouteError />, children: frame },
    { element: <Bare />, errorElement: <RethrowRouteError />, children: bare },
    // The not-found screen also outside the frame, for a window with no frame yet.
    ...(notFound ? [{ element: <Bare />, children: [routeObject(notFound)] }] : []),
    { path: '*', element: <Navigate to={notFound?.path ?? '/'} replace /> },
  ];
}

export const routes: RouteObject[] = buildRoutes();

export function createAppRouter() {
  return createBrowserRouter(routes);
}
