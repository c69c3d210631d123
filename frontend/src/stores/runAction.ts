// The general form of a store action: `loading` true and `error` cleared while the command
// runs; on failure `error` holds the failure text and the failure is raised again.
export interface LoadingState {
  loading: boolean;
  error: string | null;
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function actionRunner(set: (partial: Partial<LoadingState>) => void) {
  return async <R>(work: () => Promise<R>): Promise<R> => {
    set({ loading: true, error: null });
    try {
      const out = await work();
      set({ loading: false });
      return out;
    } catch (e) {
      set({ loading: false, error: errorText(e) });
      throw e;
    }
  };
}
