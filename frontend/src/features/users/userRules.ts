// The users screen's rules: the role filter and who may change whose password.
import type { RoleType, UserEntity } from '@/api/records';

export const USER_ROLES: RoleType[] = ['Administrator', 'Manager', 'Seller', 'Operator', 'Remote'];

export interface UserFilter {
  search: string;
  roles: RoleType[];
}

/** The text is in the full name, user name or phone (ignoring case), and the user has at least one chosen role. */
export function userMatches(user: UserEntity, filter: UserFilter): boolean {
  const s = filter.search.trim().toLowerCase();
  if (s && ![user.full_name, user.username, user.phone_number].some((v) => (v ?? '').toLowerCase().includes(s))) return false;
  return filter.roles.length === 0 || filter.roles.some((r) => user.roles.includes(r));
}

/** An administrator changes anyone's password; others only those of users who are not administrators. */
export function canChangePassword(currentRoles: RoleType[], user: UserEntity): boolean {
  return currentRoles.includes('Administrator') || !user.roles.includes('Administrator');
}
