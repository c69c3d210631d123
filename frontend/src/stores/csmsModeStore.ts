// "csms-mode-storage": the charging-service session. The session token stays in memory only;
// the core keeps the credentials, so local storage holds no secret.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import {
  csmsApi, type CsmsConnectAnswer as ConnectAnswer, type CsmsLoginAnswer as LoginAnswer, type CsmsUser,
} from '@/features/ev/csmsApi';

export type { CsmsUser };

interface CsmsModeState {
  isActive: boolean;
  token: string | null;
  csmsUrl: string | null;
  user: CsmsUser | null;
  loading: boolean;
  error: string | null;
  connected: boolean;
  login: (csmsUrl: string, username: string, password: string) => Promise<LoginAnswer>;
  reconnect: () => Promise<ConnectAnswer | undefined>;
  exit: () => Promise<void>;
  clear: () => void;
}

const EMPTY = { isActive: false, token: null, csmsUrl: null, user: null, loading: false, error: null, connected: false };

export const useCsmsModeStore = create<CsmsModeState>()(
  persist(
    (set, get) => ({
      ...EMPTY,
      login: async (csmsUrl, username, password) => {
        set({ loading: true, error: null });
        try {
          const answer = await csmsApi.login({ csmsUrl, username, password });
          if (answer?.success && answer.token && answer.user) {
            const connect = await csmsApi.connectWithJwt({ csmsUrl, jwtToken: answer.token });
            set({
              isActive: true,
              token: answer.token,
              csmsUrl,
              user: answer.user,
              connected: Boolean(connect?.connected),
              error: connect?.connected ? null : (connect?.error ?? null),
              loading: false,
            });
            return answer;
          }
          set({ error: answer?.error || 'csms.auth_error', loading: false });
          return answer ?? { success: false, token: null, user: null, error: 'csms.auth_error' };
        } catch (e) {
          const text = e instanceof Error ? e.message : String(e);
          set({ error: text, loading: false });
          return { success: false, token: null, user: null, error: text };
        }
      },
      reconnect: async () => {
        const { csmsUrl, token } = get();
        if (!csmsUrl) return undefined;
        try {
          const answer = await csmsApi.connectWithJwt({ csmsUrl, jwtToken: token });
          set({ connected: Boolean(answer?.connected) });
          return answer;
        } catch {
          set({ connected: false });
          return undefined;
        }
      },
      exit: async () => {
        // Only the screens' own login ends: the till keeps selling charges through its own link.
        try {
          await csmsApi.logout();
        } catch {
          /* the session ends here anyway */
        }
        set({ ...EMPTY });
      },
      clear: () => set({ ...EMPTY }),
    }),
    {
      name: 'csms-mode-storage',
      version: 0,
      storage: createJSONStorage(() => localStorage),
      // The token is not written to local storage.
      partialize: (s) => ({ isActive: s.isActive, csmsUrl: s.csmsUrl, user: s.user }),
    },
  ),
);
