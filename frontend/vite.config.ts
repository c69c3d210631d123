/// <reference types="vitest" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { pdfFonts } from './scripts/pdfFonts.mjs';

// The build is packed into the program and served from its own origin at "/".
export default defineConfig({
  plugins: [react(), pdfFonts()],
  base: '/',
  resolve: { alias: { '@': new URL('./src', import.meta.url).pathname } },
  build: {
    target: 'es2021',
    sourcemap: false,
    chunkSizeWarningLimit: 1500,
    rollupOptions: {
      output: {
        manualChunks: {
          react: ['react', 'react-dom', 'react-router-dom'],
          i18n: ['i18next', 'react-i18next'],
        },
      },
    },
  },
  server: { port: 1420, strictPort: true, host: '127.0.0.1' },
  test: {
    // The DOM (jsdom) is set up for each test file that has it, a large part of the run's CPU
    // time: the files below test rules, records, stores and generated tables without a page and
    // run in plain Node; every other file (and every new one) gets the DOM.
    environment: 'jsdom',
    environmentMatchGlobs: [
      [
        'src/{api,events,kit-theme}/*.test.ts',
        'node',
      ],
      ['src/components/numberText.test.ts', 'node'],
      ['src/shell/firstScreen.test.ts', 'node'],
      ['src/lib/errorText.test.ts', 'node'],
      ['src/app/importCircles.test.ts', 'node'],
      [
        'src/features/{catalogue/catalogue,catalogue/referenceFilters,clients/clients,contracts/carModel,contracts/contracts,discounts/discounts,dispensers/dispenserRules,equipment/TankProductPicker,equipment/tankLevel,ev/chargePointModel,ev/csmsStationsStore,ev/stores,reports/reports,sales/evCard,sales/history,settings/periodPick,settings/store,settings/syncSetup,shifts/pumpCounters,shifts/shifts,updates/updateFlow,users/userRules}.test.ts',
        'node',
      ],
    ],
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/test/setup.ts'],
    // Tests wait for what the page shows, never for a time; these limits only stop a hung test.
    // They are far above a quiet run's seconds because CI may run on two busy cores.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // The kit theme's test reads the kit's themes and the generated theme as text.
    css: { include: [/primereact\/resources\/themes\//, /src\/kit-theme\//] },
  },
});
