// The sales home screen: one card per dispenser of the station, live from the core's events.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router-dom';
import { paths } from '@/shell/paths';
import { hasPermission } from '@/shell/roles';
import { useUserStore } from '@/stores/userStore';
import { failureText, showErrorToast } from '@/app/toast';
import { transport } from '@/app/transport';
import { translate } from '@/i18n';
import { monitorWindowsMax, useSettingsStore } from '@/stores/settingsStore';
import { openMonitorWindow } from '@/features/dispensers/monitorWindow';
import { useDispenserStore, useOrderedDispensers } from '@/features/dispensers/dispenserStore';
import { usePriceWrites, useSankiConfigPoll } from '@/features/dispensers/pumpUpkeep';
import { useOrderStore } from '@/features/orders/orderStore';
import { useCardIdentStore } from '@/features/clients/cardIdent';
import { DispenserCard, type StartPour } from '@/features/sales/DispenserCard';
import { EvChargerCard } from '@/features/sales/EvChargerCard';
import { useEvChargers } from '@/features/sales/evCardEvents';
import { FuelCardSheet } from '@/features/sales/FuelCardSheet';
import { DispenserHistorySheet } from '@/features/sales/DispenserHistorySheet';
import { useHistorySheetStore } from '@/features/sales/historyModel';
import { useSalesEvents } from '@/features/sales/salesEvents';
import { publishSelection } from '@/features/dispensers/MonitorGrid';
import '@/features/sales/sales.css';

export function HomePage() {
  const { t } = useTranslation();
  useSalesEvents();
  const ordered = useOrderedDispensers();
  const listed = ordered.filter((d) => d.state !== 'Inactive');
  const waitingId = useCardIdentStore((s) => s.waitingDispenserId);
  const starters = useRef(new Map<string, StartPour>());
  const [, setStarterSeen] = useState(0);

  useEffect(() => {
    useDispenserStore.getState().loadDispensers().catch((e: unknown) => showErrorToast(failureText(e)));
    useOrderStore.getState().loadActiveOrders().catch(() => undefined);
  }, []);
  useEffect(() => publishSelection(), []);
  // The history sheet's choice of how many orders lasts while the home screen stays open.
  useEffect(() => () => useHistorySheetStore.getState().reset(), []);
  usePriceWrites(listed);
  useSankiConfigPoll();
  useEvChargers(listed);

  const startByCard = useCallback((dispenserId: string, start: StartPour) => {
    starters.current.set(dispenserId, start);
    setStarterSeen((n) => n + 1);
    useCardIdentStore.getState().startWaiting(dispenserId);
  }, []);

  const openMonitor = async () => {
    const limit = monitorWindowsMax(useSettingsStore.getState().data);
    try {
      if ((await openMonitorWindow(transport(), limit)) === 'limit') showErrorToast(translate('dispenser_monitoring.limit_reached', { count: limit }));
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const waiting = listed.find((d) => d.id === waitingId) ?? null;
  return (
    <div className="kv-home" data-testid="home-page">
      <div className="kv-home-tools">
        <button type="button" className="kv-home-link" onClick={() => void openMonitor()}>
          <i className="pi pi-desktop" /> {t('dispenser_monitoring.open_window')}
        </button>
      </div>
      {listed.length === 0 ? (
        <EmptyGrid inactive={ordered.filter((d) => d.state === 'Inactive').map((d) => d.name)} />
      ) : (
        <div className="kv-pump-grid">
          {listed.map((d) =>
            d.dispenser_type === 'EvCharger' ? (
              <EvChargerCard key={d.id} dispenser={d} />
            ) : (
              <DispenserCard key={d.id} dispenser={d} onStartByCard={startByCard} />
            ),
          )}
        </div>
      )}
      <DispenserHistorySheet />
      <FuelCardSheet dispenser={waiting} start={waiting?.id ? (starters.current.get(waiting.id) ?? null) : null} />
    </div>
  );
}

/** No dispenser on the grid: none exists yet, or every one is switched off (a new dispenser is
 *  created inactive), with where to switch it on. */
function EmptyGrid({ inactive }: { inactive: string[] }) {
  const { t } = useTranslation();
  const mayEdit = useUserStore((s) => hasPermission(s.currentUser?.roles, 'dispensers'));
  return (
    <div className="kv-home-empty" data-testid="home-empty">
      <strong>{t('control.no_dispensers')}</strong>
      {inactive.length === 0 ? (
        <p>{t('control.no_dispensers_desc')}</p>
      ) : (
        <>
          <p>{t('control.inactive_dispensers', { names: inactive.join(', ') })}</p>
          <p>{t('control.inactive_dispensers_hint')}</p>
          {mayEdit && <Link to={paths.dispensers()}>{t('control.open_dispensers')}</Link>}
        </>
      )}
    </div>
  );
}
