// Stores over a set of commands whose answers the caller keeps (a dialog's save, a card's top-up):
// each command runs with `loading` set and its failure kept in `error` and raised again. `loading`
// stays set while any of them runs.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { errorText, type LoadingState } from '@/stores/runAction';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Commands = Record<string, (...args: any[]) => Promise<unknown>>;

export type CommandState<C extends Commands> = LoadingState & C & { clearError: () => void };

export function createCommandStore<C extends Commands>(commands: C): UseBoundStore<StoreApi<CommandState<C>>> {
  return create<CommandState<C>>()((set) => {
    let running = 0;
    const wrap =
      <F extends C[keyof C]>(command: F) =>
      async (...args: Parameters<F>): Promise<Awaited<ReturnType<F>>> => {
        running += 1;
        set({ loading: true, error: null } as Partial<CommandState<C>>);
        try {
          return (await command(...args)) as Awaited<ReturnType<F>>;
        } catch (e) {
          set({ error: errorText(e) } as Partial<CommandState<C>>);
          throw e;
        } finally {
          running -= 1;
          if (running === 0) set({ loading: false } as Partial<CommandState<C>>);
        }
      };
    const wrapped = Object.fromEntries(Object.entries(commands).map(([name, command]) => [name, wrap(command as C[keyof C])])) as C;
    return { ...wrapped, loading: false, error: null, clearError: () => set({ error: null } as Partial<CommandState<C>>) };
  });
}
