// The session restore: `is_login` every 400 ms while the core is still starting, for up to
// 15 s; one shared promise per window.
import { userApi } from '@/features/users/userApi';
import type { UserEntity } from '@/api/types';
import { useUserStore } from '@/stores/userStore';

export const RESTORE_RETRY_MS = 400;
export const RESTORE_LIMIT_MS = 15000;

let restoring: Promise<UserEntity | null> | null = null;

export async function restoreOnce(
  ask: () => Promise<UserEntity | null> = () => userApi.isLogin(),
  sleep: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  now: () => number = () => Date.now(),
): Promise<UserEntity | null> {
  const start = now();
  for (;;) {
    try {
      return (await ask()) ?? null;
    } catch {
      if (now() - start >= RESTORE_LIMIT_MS) return null;
      await sleep(RESTORE_RETRY_MS);
    }
  }
}

/** The window's restore; later callers share it. */
export function restoreSession(): Promise<UserEntity | null> {
  if (!restoring) {
    restoring = restoreOnce().then((user) => {
      if (user) useUserStore.getState().setSessionUser(user);
      return user;
    });
  }
  return restoring;
}

/** True when a user is logged in, after waiting for the restore when none is known yet. */
export async function hasSession(): Promise<boolean> {
  if (useUserStore.getState().currentUser) return true;
  await restoreSession();
  return useUserStore.getState().currentUser !== null;
}

/** Tests start again. */
export function resetSessionRestore(): void {
  restoring = null;
}
