// Small helpers shared by the parts of the order panel.
import { useUserStore } from '@/stores/userStore';

export function failureOf(e: unknown, fallback = 'error.unknown_error'): string {
  if (e instanceof Error) return e.message || fallback;
  return typeof e === 'string' && e ? e : fallback;
}

export function useRoles() {
  return useUserStore((s) => s.currentUser?.roles ?? []);
}
