// One function per route, made from the route table; screens navigate only through these.
// A route with a parameter (":id") takes its value, which is encoded into the path.
import { ROUTES, type RouteName } from '@/app/routeTable';

type PathFn<P extends string> = P extends `${string}:${string}` ? (id: string) => string : () => string;

export type Paths = { readonly [K in RouteName]: PathFn<(typeof ROUTES)[K]['path']> };

function pathFunction(path: string): (id?: string) => string {
  if (!path.includes(':')) return () => path;
  return (id?: string) => path.replace(/:[A-Za-z]+/, encodeURIComponent(id ?? ''));
}

export const paths = Object.fromEntries(
  Object.entries(ROUTES).map(([name, route]) => [name, pathFunction(route.path)]),
) as unknown as Paths;
