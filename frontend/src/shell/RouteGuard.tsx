// The route guard: EV keys only in "csms" mode, otherwise a logged-in user with a role that
// the role map lists for the key.
import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router-dom';
import { useSettingsStore } from '@/stores/settingsStore';
import { useUserStore } from '@/stores/userStore';
import { hasPermission, isEvKey } from '@/shell/roles';
import { paths } from '@/shell/paths';

export type GuardDecision = { kind: 'render' } | { kind: 'redirect'; to: string; withFrom: boolean };

export function guardDecision(
  key: string,
  mode: string,
  roles: readonly string[] | null,
  fallback = paths.accessDenied(),
): GuardDecision {
  if (mode === 'csms' && isEvKey(key)) return { kind: 'render' };
  if (isEvKey(key)) return { kind: 'redirect', to: paths.accessDenied(), withFrom: false };
  if (!roles) return { kind: 'redirect', to: paths.login(), withFrom: true };
  return hasPermission(roles, key) ? { kind: 'render' } : { kind: 'redirect', to: fallback, withFrom: false };
}

export function RouteGuard({ permission, fallback, children }: { permission: string; fallback?: string; children: ReactNode }) {
  const mode = useSettingsStore((s) => s.data.appMode);
  const user = useUserStore((s) => s.currentUser);
  const location = useLocation();
  const d = guardDecision(permission, mode, user ? user.roles : null, fallback);
  if (d.kind === 'render') return <>{children}</>;
  return <Navigate to={d.to} replace state={d.withFrom ? { from: location } : undefined} />;
}
