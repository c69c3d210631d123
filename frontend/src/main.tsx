// Entry module: localisation, title, theme, then the application or the monitor view.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { PrimeReactProvider } from 'primereact/api';
import '@/kit-theme/kit-base.css';
import 'primeicons/primeicons.css';
import '@/styles.css';
import { initI18n } from '@/i18n';
import { setWindowTitle } from '@/shell/appInfo';
import { applyTheme, applyTransparency, readTheme, readTransparency } from '@/shell/theme';
import { isMonitorWindow } from '@/shell/windowMode';
import { ErrorBoundary } from '@/shell/ErrorPages';
import { App } from '@/app/App';
import { MonitorApp } from '@/app/MonitorApp';

performance.mark('dorvant:entry');
initI18n();
const monitor = isMonitorWindow();
if (!monitor) void setWindowTitle();
applyTheme(readTheme());
applyTransparency(readTransparency());

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PrimeReactProvider value={{ ripple: false }}>
      {monitor ? (
        <MonitorApp />
      ) : (
        <ErrorBoundary>
          <App />
        </ErrorBoundary>
      )}
    </PrimeReactProvider>
  </StrictMode>,
);
