// Browser run of a charge point's live state against the real core and the fake charging service
// (tests/fakes, started here on loopback): the service's events reach the charge-point list, the
// overview's figures and the charge point's screen through the core's listener (meter values,
// offline and back online), the charge point's running transaction follows the meter on its tab
// and on its connector's card, is stopped from the card and force-stopped at the service, and its
// history shows this charge point's transactions a page at a time.
import { join } from 'node:path';
import { enterCsmsMode, startCsmsFake, seenOn } from './csmsFake.mjs';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const GUARD = 60000;

const csms = await startCsmsFake(GUARD);
const { core, page, artifacts, consoleErrors, logInAdmin, coreCall, close } = await startSession();
const envelope = (data) => JSON.stringify({ success: true, data, error: null });

async function own(cmd, args = {}) {
  const answer = await coreCall(cmd, args);
  if (!answer?.reply) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply;
}

const seen = seenOn(page);

const connector = (n, status) => ({ id: n, connector_id: n, status, error_code: 'NoError', price_per_kwh: 150000, currency: 'UZS' });
const chargePoint = {
  id: 'CP-1', identity: 'CP-1', ocpp_version: '1.6', vendor: 'Dorvant', model: 'DC-60', status: 'Available', is_online: true,
  connectors: [connector(1, 'Charging'), connector(2, 'Available')], last_heartbeat: '2026-12-18T08:00:00Z',
};
const txn = (id, more) => ({
  id, charge_point_id: 'CP-1', connector_id: 1, id_tag: `TAG-${id}`, meter_start: 0, status: 'Completed', started_at: '2026-06-01T09:00:00Z',
  stopped_at: '2026-06-01T10:05:00Z', energy_consumed_wh: 1500, ...more,
});
const event = (type, data) => csms.order(`push ${JSON.stringify({ type, data: { charge_point_id: 'CP-1', ...data } })}`);
const stationCard = () => page.locator('[data-testid="ev-station-card"][data-identity="CP-1"]');

const ok = await runCases([
  [
    'the charge-point list follows the meter values and the online flag the service sends',
    async () => {
      await logInAdmin();
      await csms.order(`answer GET /api/v1/charge-points 200 ${envelope([chargePoint])}`);
      await csms.order(`answer GET /api/v1/charge-points/CP-1 200 ${envelope(chargePoint)}`);
      const config = await own('get_device_config');
      await own('update_device_config', { config: { ...config, csms_enabled: true, csms_url: csms.url, csms_api_key: 'ev-live-key' } });
      const status = await own('csms_connect');
      if (!status.connected) throw new Error(`csms_connect: ${JSON.stringify(status)}`);
      // The charge-point screens open in the charging-service mode, as after its login.
      await enterCsmsMode(page, csms.url);
      await page.goto(core.url('/ev-stations/'));
      await seen(page.locator('[data-testid="ev-station-card"][data-identity="CP-1"][data-online="true"]'));

      // The reading is sent once the core's event listener holds its stream open.
      await csms.stream(1);
      const live = stationCard().getByTestId('ev-station-live').getByText('⚡ 22,0 kW · 🔋 5,00 kWh');
      await event('MeterValuesReceived', { connector_id: 1, energy_wh: 1_005_000, energy_consumed_wh: 5000, power_w: 22000, soc: 50 });
      await live.waitFor({ timeout: GUARD });
      await stationCard().getByTestId('ev-connector-live').getByText('22,0 kW · 50%').waitFor({ timeout: GUARD });

      event('ChargePointDisconnected', { timestamp: 't', reason: 'gone' });
      await seen(page.locator('[data-testid="ev-station-card"][data-identity="CP-1"][data-online="false"]'));
      await stationCard().getByTestId('ev-station-status').getByText('Офлайн').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-online-count').getByText('0 / 1').waitFor({ timeout: GUARD });
      event('ChargePointConnected', { ocpp_version: '1.6', timestamp: 't', remote_addr: null });
      await seen(page.locator('[data-testid="ev-station-card"][data-identity="CP-1"][data-online="true"]'));
      await page.getByTestId('ev-online-count').getByText('1 / 1').waitFor({ timeout: GUARD });
    },
  ],
  [
    'the overview counts the charge points and follows the service',
    async () => {
      await page.goto(core.url('/ev-dashboard/'));
      const figure = (name, value) => page.getByTestId(`ev-dashboard-${name}-value`).getByText(value, { exact: true });
      await seen(figure('total', '1'));
      await page.getByTestId('ev-dashboard-status').getByText('Подключено').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-url').getByText(csms.url).waitFor({ timeout: GUARD });
      await figure('online', '1').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-online').getByText('из 1 станции').waitFor({ timeout: GUARD });
      await figure('charging-count', '1').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-charging').getByText('Станции заряжают').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-alerts').getByText('Всё в порядке').waitFor({ timeout: GUARD });

      // The list the page reloads says what the event says, whichever reaches the page first.
      await csms.order(`answer GET /api/v1/charge-points 200 ${envelope([{ ...chargePoint, is_online: false }])}`);
      event('ChargePointDisconnected', { timestamp: 't', reason: 'gone' });
      await seen(figure('offline', '1'));
      await figure('online', '0').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-alerts').getByText('Станции офлайн').waitFor({ timeout: GUARD });
      await page.locator('[data-testid="ev-dashboard-stations"] [data-online="false"]').getByText('CP-1').waitFor({ timeout: GUARD });
      await page.screenshot({ path: join(artifacts, 'ev-dashboard.png') });

      await csms.order(`answer GET /api/v1/charge-points 200 ${envelope([chargePoint])}`);
      event('ChargePointConnected', { ocpp_version: '1.6', timestamp: 't', remote_addr: null });
      await seen(figure('online', '1'));
      await page.getByTestId('ev-dashboard-alerts').getByText('Всё в порядке').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-dashboard-stations').click();
      await seen(page.locator('[data-testid="ev-station-card"][data-identity="CP-1"][data-online="true"]'));
    },
  ],
  [
    "the charge point's running transaction follows the meter, is stopped from its connector's card and force-stopped",
    async () => {
      await csms.order(
        `answer GET /api/v1/charge-points/CP-1/transactions/active 200 ${envelope([
          txn(77, { status: 'Active', stopped_at: null, energy_consumed_wh: 5000, current_power_w: 22000, current_soc: 50 }),
        ])}`,
      );
      await csms.order(`answer GET /api/v1/charge-points/CP-1/transactions/stats 200 ${envelope({ total: 18, active: 1, completed: 17, total_energy_kwh: 30.5 })}`);
      await csms.order(
        `transactions ${JSON.stringify([txn(77, { status: 'Active', stopped_at: null, started_at: new Date().toISOString(), energy_consumed_wh: 5000, current_power_w: 22000, current_soc: 50 })])}`,
      );
      await stationCard().click();
      await seen(page.getByTestId('ev-station-identity').getByText('CP-1'));
      const running = page.locator('[data-testid="ev-active-transaction"][data-transaction="77"]');
      await seen(running);
      await page.getByTestId('ev-transaction-stats').getByText('30,5 kWh').waitFor({ timeout: GUARD });

      event('MeterValuesReceived', { connector_id: 1, energy_wh: 1_006_000, energy_consumed_wh: 6000, power_w: 11000, soc: 55 });
      await running.getByTestId('ev-transaction-live').getByText('⚡ 11,0 kW · 🔋 6,00 kWh · 55%').waitFor({ timeout: GUARD });
      // The connector's card shows the same transaction with the same readings and a running clock.
      const block = page.locator('[data-testid="ev-connector-card"][data-connector="1"] [data-testid="ev-connector-transaction"][data-transaction="77"]');
      await seen(block);
      await block.getByTestId('ev-connector-tx-power').getByText('11,0 kW', { exact: true }).waitFor({ timeout: GUARD });
      await block.getByTestId('ev-connector-tx-energy').getByText('6,00 kWh', { exact: true }).waitFor({ timeout: GUARD });
      await block.getByTestId('ev-connector-tx-soc').getByText('55%', { exact: true }).waitFor({ timeout: GUARD });
      const clock = await block.getByTestId('ev-connector-tx-elapsed').innerText();
      await page.waitForFunction(
        (before) => document.querySelector('[data-testid="ev-connector-transaction"] [data-testid="ev-connector-tx-elapsed"]')?.textContent !== before,
        clock,
        { timeout: GUARD },
      );
      await block.getByTestId('ev-connector-stop').click();
      const stop = await csms.request('POST', '/api/v1/charge-points/CP-1/remote-stop', 'the remote stop');
      if (!stop.includes('"transaction_id":77')) throw new Error(`the service was asked: ${stop}`);
      await page.getByTestId('ev-start-outcome').getByText('Команда остановки принята').waitFor({ timeout: GUARD });

      await running.getByTestId('ev-force-stop').click();
      await csms.request('POST', '/api/v1/transactions/77/force-stop', 'the force stop');
      await page.getByTestId('ev-command-outcome').getByText('TX #77: Accepted').waitFor({ timeout: GUARD });

      event('ChargePointDisconnected', { timestamp: 't', reason: 'gone' });
      await seen(page.locator('[data-testid="ev-station-info"][data-online="false"]'));
      event('ChargePointConnected', { ocpp_version: '1.6', timestamp: 't', remote_addr: null });
      await seen(page.locator('[data-testid="ev-station-info"][data-online="true"]'));
    },
  ],
  [
    "the charge point's history shows its own transactions, 15 a page",
    async () => {
      const own17 = Array.from({ length: 17 }, (_, i) => txn(i + 1));
      await csms.order(`transactions ${JSON.stringify([...own17, txn(900, { charge_point_id: 'CP-2', id_tag: 'OTHER' })])}`);
      await page.getByTestId('ev-tab-history').click();
      const history = page.getByTestId('ev-history-tab');
      await seen(history.getByTestId('ev-history-page').getByText('1 / 2'));
      await history.locator('[data-testid="ev-history-row"][data-transaction="1"]').getByText('1ч 05мин').waitFor({ timeout: GUARD });
      await history.locator('[data-testid="ev-history-row"][data-transaction="1"]').getByText('1,50 kWh').waitFor({ timeout: GUARD });
      if ((await history.getByTestId('ev-history-row').count()) !== 15) throw new Error('the first page does not hold 15 rows');
      await history.getByTestId('ev-history-next').click();
      await history.locator('[data-testid="ev-history-row"][data-transaction="17"]').waitFor({ timeout: GUARD });
      if ((await history.getByTestId('ev-history-row').count()) !== 2) throw new Error('the second page does not hold the last 2 rows');
      if (await history.getByText('OTHER').count()) throw new Error("another charge point's transaction is listed");
      await page.screenshot({ path: join(artifacts, 'ev-live.png') });
    },
  ],
]);

if (consoleErrors.length) console.log(`page errors: ${consoleErrors.join('\n')}`);
await close();
await csms.stop();
process.exit(ok && consoleErrors.length === 0 ? 0 : 1);
