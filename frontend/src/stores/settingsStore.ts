// "settings-storage": the operator's settings, kept in the window's local storage (version 3).
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';

export type AppMode = 'fuel' | 'warehouse' | 'csms';
export type Theme = 'light' | 'dark' | 'system';

export interface SettingsData {
  lang: 'ru' | 'uz';
  theme: Theme;
  printerWidth: string;
  orderPrinterWidth: string;
  labelPrinterWidth: string;
  printOnCloseOrder: boolean;
  appMode: AppMode;
  orderPrinterName: string;
  labelPrinterName: string;
  printerName?: string;
  monitoringColumns?: string[];
  monitorWindowsMax?: number;
}

export const DEFAULT_SETTINGS: SettingsData = {
  lang: 'ru',
  theme: 'dark',
  printerWidth: '80mm',
  orderPrinterWidth: '80mm',
  labelPrinterWidth: '58mm',
  printOnCloseOrder: false,
  appMode: 'fuel',
  orderPrinterName: '',
  labelPrinterName: '',
};

interface SettingsState {
  data: SettingsData;
  isInitialized: boolean;
  setLanguage: (lang: SettingsData['lang']) => void;
  setTheme: (theme: Theme) => void;
  setAppMode: (mode: AppMode) => void;
  setPrintOnCloseOrder: (v: boolean) => void;
  setMonitoringColumns: (columns: string[]) => void;
  setMonitorWindowsMax: (n: number) => void;
  setLabelPrinterWidth: (w: string) => void;
  setOrderPrinterName: (name: string) => void;
  setLabelPrinterName: (name: string) => void;
  setPrinterWidth: (w: string) => void;
  setOrderPrinterWidth: (w: string) => void;
  setPrinterName: (name: string) => void;
  setSettings: (data: SettingsData) => void;
  setInitialized: (v: boolean) => void;
}

export const SETTINGS_STORAGE_KEY = 'settings-storage';
export const SETTINGS_VERSION = 3;

type Stored = { data?: Partial<SettingsData> & Record<string, unknown>; isInitialized?: boolean };

/** Brings a record stored by an older version to version 3. */
export function migrateSettings(persisted: unknown, version: number): unknown {
  if (version >= SETTINGS_VERSION) return persisted;
  const state = persisted as Stored | null;
  if (!state || typeof state !== 'object' || !state.data || typeof state.data !== 'object') return persisted;
  const d = { ...state.data };
  if (version === 1) {
    d.orderPrinterName = d.orderPrinterName || d.printerName || '';
    return { ...state, data: d };
  }
  if (version === 2) {
    d.orderPrinterWidth = d.orderPrinterWidth || d.printerWidth || '80mm';
    d.labelPrinterWidth = d.labelPrinterWidth || '58mm';
    d.printerWidth = d.printerWidth || d.orderPrinterWidth;
  }
  return { ...state, data: d };
}

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set) => {
      const patch = (p: Partial<SettingsData>) => set((s) => ({ data: { ...s.data, ...p } }));
      return {
        data: { ...DEFAULT_SETTINGS },
        isInitialized: false,
        setLanguage: (lang) => patch({ lang }),
        setTheme: (theme) => patch({ theme }),
        setAppMode: (appMode) => patch({ appMode }),
        setPrintOnCloseOrder: (printOnCloseOrder) => patch({ printOnCloseOrder }),
        setMonitoringColumns: (monitoringColumns) => patch({ monitoringColumns }),
        setMonitorWindowsMax: (monitorWindowsMax) => patch({ monitorWindowsMax }),
        setLabelPrinterWidth: (labelPrinterWidth) => patch({ labelPrinterWidth }),
        setOrderPrinterName: (orderPrinterName) => patch({ orderPrinterName }),
        setLabelPrinterName: (labelPrinterName) => patch({ labelPrinterName }),
        setPrinterWidth: (printerWidth) =>
          set((s) => ({
            data: {
              ...s.data,
              printerWidth,
              orderPrinterWidth: s.data.orderPrinterWidth || printerWidth,
              labelPrinterWidth: s.data.labelPrinterWidth || printerWidth,
            },
          })),
        setOrderPrinterWidth: (w) => patch({ orderPrinterWidth: w, printerWidth: w }),
        setPrinterName: (name) => patch({ printerName: name, orderPrinterName: name }),
        setSettings: (data) => set({ data }),
        setInitialized: (isInitialized) => set({ isInitialized }),
      };
    },
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_VERSION,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ data: s.data, isInitialized: s.isInitialized }),
      migrate: (persisted, version) => migrateSettings(persisted, version) as SettingsState,
      merge: (persisted, current) => {
        const p = (persisted ?? {}) as Stored;
        return { ...current, ...p, data: { ...current.data, ...(p.data ?? {}) } };
      },
    },
  ),
);

/** The monitor-window limit; 2 when unset. */
export function monitorWindowsMax(data: SettingsData): number {
  return typeof data.monitorWindowsMax === 'number' ? data.monitorWindowsMax : 2;
}
