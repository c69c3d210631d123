// The router, made from the route table: the main frame's screens with their guards, the bare
// login routes, 404. The frame and every screen but the login and error pages load lazily.
import { Suspense, type ComponentType, type ReactNode } from 'react';
import { Navigate, Outlet, createBrowserRouter, useRouteError, type RouteObject } from 'react-router-dom';
import { SCREEN_CHUNKS, routeEntries, type EagerScreen, type RouteDef } from '@/app/routeTable';
import { lazyScreen } from '@/shell/lazyScreens';
import { RouteGuard } from '@/shell/RouteGuard';
import { SessionGate } from '@/shell/SessionGate';
import { LoginPage } from '@/shell/LoginPage';
import { AccessDeniedPage, NotFoundPage } from '@/shell/ErrorPages';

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

/** The main frame, once its chunk has come; the splash has gone by then, so a bare placeholder. */
function LazyFrame() {
  return (
    <Suspense fallback={<div className="kv-loading">…</div>}>
      <Frame />
    </Suspense>
  );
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
