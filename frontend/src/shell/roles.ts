// Who may open what: the role map, the role check and the menu filter. The permission key of a
// menu URL comes from the route list (the guard of the route at that URL).
import { ROLE_MAP, hasPermission } from '@/shell/roleMap';
import { routeEntries } from '@/shell/routeList';

export { ROLE_MAP, hasPermission, type EvKey, type PermissionKey, type RoleKey } from '@/shell/roleMap';

/** The keys guarding the EV routes of the route table. */
export function isEvKey(key: string): boolean {
  return routeEntries().some(([, r]) => r.ev === true && r.guard === key);
}

let urlKeys: Map<string, string> | null = null;

/** The permission key of a menu URL: the role-checked guard of the route at that URL, or none. */
export function menuKeyForUrl(url: string): string | undefined {
  if (!urlKeys) {
    urlKeys = new Map();
    for (const [, r] of routeEntries()) if (r.guard && r.guard in ROLE_MAP) urlKeys.set(trimSlash(r.path), r.guard);
  }
  return urlKeys.get(trimSlash(url));
}

function trimSlash(url: string): string {
  return url.length > 1 && url.endsWith('/') ? url.slice(0, -1) : url;
}

export interface MenuItem {
  title: string;
  url: string;
}
export interface MenuGroup {
  title: string;
  icon: string;
  items: MenuItem[];
}

/** Items the roles may see; groups left empty are dropped. */
export function filterMenu(menu: MenuGroup[], roles: readonly string[] | null | undefined): MenuGroup[] {
  return menu
    .map((g) => ({
      ...g,
      items: g.items.filter((i) => {
        const key = menuKeyForUrl(i.url);
        return key !== undefined && hasPermission(roles, key);
      }),
    }))
    .filter((g) => g.items.length > 0);
}
