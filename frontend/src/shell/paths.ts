// One function per route, made from the route list; screens navigate only through these.
// A route with a parameter (":id") takes its value, which is encoded into the path.
import { ROUTE_LIST, type RouteName } from '@/shell/routeList';

type PathFn<P extends string> = P extends `${string}:${string}` ? (id: string) => string : () => string;

export type Paths = { readonly [K in RouteName]: PathFn<(typeof ROUTE_LIST)[K]['path']> };

function pathFunction(path: string): (id?: string) => string {
  if (!path.includes(':')) return () => path;
  return (id?: string) => path.replace(/:[A-Za-z]+/, encodeURIComponent(id ?? ''));
}

export const paths = Object.fromEntries(
  Object.entries(ROUTE_LIST).map(([name, route]) => [name, pathFunction(route.path)]),
) as unknown as Paths;
