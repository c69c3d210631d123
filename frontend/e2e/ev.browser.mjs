// Browser run of the EV card and the EV lists against the real core and a fake charging service
// (tests/fakes, started here on loopback): the administrator links an EV charger to the service,
// the card on the home screen starts a charge with an energy limit, follows the meter values,
// stops it, and shows the billed session; a charge the service ends at a figure that cannot be true
// is shown held in words, on its card and its order's line, until the administrator settles it and
// the order closes; the transactions, ID tags, API keys, monitoring and
// analytics screens show what the service answers (the analytics with its bar charts, whose library
// the charging-service login never fetches), and a created key's secret is shown once.
import { enterCsmsMode, startCsmsFake, seenOn } from './csmsFake.mjs';
import { join } from 'node:path';
import { runCases, setLanguage, until } from './harness.mjs';
import { startSession } from './session.mjs';

const GUARD = 60000;
const csms = await startCsmsFake(GUARD);
const { core, page, artifacts, consoleErrors, logInAdmin, coreCall, close } = await startSession();
// The chart library's files as the page fetches them (only the analytics screen draws charts).
const chartLoads = [];
page.on('request', (r) => {
  if (/\/assets\/(auto|chart)-[^/]*\.js$/.test(r.url())) chartLoads.push(r.url());
});
const envelope = (data) => JSON.stringify({ success: true, data, error: null });

async function data(cmd, params) {
  const answer = await coreCall(cmd, params === undefined ? {} : { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}
async function own(cmd, args = {}) {
  const answer = await coreCall(cmd, args);
  if (!answer?.reply) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply;
}

const card = () => page.getByTestId('ev-EV 1');

const seen = seenOn(page);

// What the page logs, with its arguments as values: the stopped charge is only logged.
const logged = [];
page.on('console', (m) => {
  void Promise.all(m.args().map((a) => a.jsonValue().catch(() => undefined))).then((args) => logged.push(args));
});

let order = '';
let nozzle = null;

const ok = await runCases([
  [
    'the EV card starts a charge with an energy limit, follows it, stops it and shows it billed',
    async () => {
      await logInAdmin();
      const unit = await data('save_unit', { id: null, name: 'кВт·ч', short_name: 'кВт·ч' });
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Энергия', parent_id: null, discount_ids: [] });
      const product = await data('save_product', {
        id: null, name: 'Электроэнергия', short_name: 'EV', product_type: 'Electricity', unit_id: unit.id, bar_code: '4780000000998',
        article: '998', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: product.id, price_type: 'Sale', value: '1500', start_time: '2020-01-01T00:00:00Z' });
      const tank = await data('save_tank', {
        id: null, name: 'Сеть', protocol: null, address: null, server_address: null, server_port: null, port_name: null, port_speed: null,
        product_id: product.id, balance: '0', volume_max: '100000',
      });
      const charger = await data('save_dispenser', {
        id: null, name: 'EV 1', base_address: 1, port_id: null, camera_id: null, state: 'Active', dispenser_type: 'EvCharger',
        csms_charge_point_id: 'CP-1', max_single_volume: null,
      });
      nozzle = await data('save_nozzle', { id: null, address: 1, dispenser_id: charger.id, tank_id: tank.id, csms_connector_id: 1, connector_type: 'CCS2' });
      await data('open_shift', { data: [] });
      const config = await own('get_device_config');
      await own('update_device_config', { config: { ...config, csms_enabled: true, csms_url: csms.url, csms_api_key: 'ev-browser-key' } });
      const status = await own('csms_connect');
      if (!status.connected) throw new Error(`csms_connect: ${JSON.stringify(status)}`);

      await page.goto(core.url('/'));
      await card().waitFor({ timeout: GUARD });
      // The service's events are pushed once the core's listener holds its stream open.
      await csms.stream(1);
      await csms.order(`push ${JSON.stringify({ type: 'ChargePointConnected', data: { charge_point_id: 'CP-1', ocpp_version: '1.6', timestamp: 't' } })}`);
      await csms.order(`push ${JSON.stringify({ type: 'ConnectorStatusChanged', data: { charge_point_id: 'CP-1', connector_id: 1, status: 'Available' } })}`);
      await card().getByTestId('ev-service').getByText('Онлайн').waitFor({ timeout: GUARD });
      // The card is drawn: its start button stands out from the card, its fields are framed.
      const look = await card().evaluate((c) => {
        const start = getComputedStyle(c.querySelector('[data-testid="ev-start"]'));
        const field = getComputedStyle(c.querySelector('.kv-ev-limit input'));
        return { start: start.backgroundColor, radius: start.borderRadius, field: field.borderTopStyle, fieldBg: field.backgroundColor };
      });
      if (/rgba\(0, 0, 0, 0\)|transparent/.test(look.start) || look.radius === '0px' || look.field === 'none' || /rgb\(255, 255, 255\)/.test(look.fieldBg))
        throw new Error(`the EV card is drawn ${JSON.stringify(look)}`);
      await card().getByLabel('Энергия').fill('30');
      await card().getByTestId('ev-start').click();
      const start = await csms.request('POST', '/api/v1/charge-points/CP-1/remote-start', 'the remote start');
      order = JSON.parse(start.slice(start.indexOf('{'))).external_order_id;
      if (!order) throw new Error(`the remote start names no order: ${start}`);

      const event = (type, body) => csms.order(`push ${JSON.stringify({ type, data: { charge_point_id: 'CP-1', connector_id: 1, external_order_id: order, ...body } })}`);
      event('TransactionStarted', { transaction_id: 77 });
      event('ConnectorStatusChanged', { status: 'Charging' });
      event('MeterValuesReceived', { energy_consumed_wh: 5000, power_w: 22000, soc: 50 });
      await card().getByTestId('ev-energy').getByText('5,00').waitFor({ timeout: GUARD });
      await card().getByTestId('ev-power').getByText('22,0').waitFor({ timeout: GUARD });
      await card().getByTestId('ev-cost').getByText('7 500').waitFor({ timeout: GUARD });
      // A reading below the one before is not taken; the screen words the core's notice (a code
      // with its figures) in its language and number form, in Russian and then in Uzbek.
      for (const [lang, wh, words] of [
        ['ru', 50, 'Показание счётчика сессии уменьшилось: 0,05 кВт·ч после 5,00 кВт·ч. Показание не учтено'],
        ['uz', 40, 'Sessiya hisoblagichining ko‘rsatkichi kamaydi: 5,00 kVt·soat dan keyin 0,04 kVt·soat. Ko‘rsatkich hisobga olinmadi'],
      ]) {
        if (lang !== 'ru') {
          await setLanguage(page, lang);
          await page.reload();
          await card().getByTestId('ev-energy').getByText('5,00').waitFor({ timeout: GUARD });
        }
        event('MeterValuesReceived', { energy_consumed_wh: wh, power_w: 22000, soc: 50 });
        await page.locator('.p-toast').getByText(words, { exact: true }).waitFor({ timeout: GUARD });
        await page.screenshot({ path: join(artifacts, `ev-notice-${lang}.png`) });
      }
      await setLanguage(page, 'ru');
      await page.reload();
      await card().getByTestId('ev-energy').getByText('5,00').waitFor({ timeout: GUARD });
      // The battery figure is drawn in the theme's text colour, light on the dark card.
      const figure = await card().getByTestId('ev-soc').locator('text').first().evaluate((t) => getComputedStyle(t).fill);
      const [r, g, b] = (figure.match(/\d+/g) ?? []).map(Number);
      if (!(0.2126 * r + 0.7152 * g + 0.0722 * b > 128)) throw new Error(`the battery figure is filled ${figure} on the dark card`);

      await card().getByTestId('ev-stop').click();
      await csms.request('POST', '/api/v1/charge-points/CP-1/remote-stop', 'the remote stop');
      event('TransactionStopped', { transaction_id: 77, energy_consumed_kwh: 12.345, total_cost: null });
      event('ConnectorStatusChanged', { status: 'Available' });
      await card().getByTestId('ev-completed').waitFor({ timeout: GUARD });
      await card().getByTestId('ev-final-cost').getByText('18 518').waitFor({ timeout: GUARD });
      // The core's own "ev_charging_stopped" reached the handler, which logs the energy and the
      // cost the core billed (12.345 kWh at 1 500).
      const line = await until(() => logged.find((args) => args[0] === `[EV] Charging stopped for order ${order}`), 'the stopped charge in the log', GUARD);
      if (line[1] !== 12.345 || line[2] !== 18517.5) throw new Error(`the stopped charge was logged as ${JSON.stringify(line)}`);
      // The fuel sale lists the charge in kWh, not litres, in each language's words.
      for (const [lang, unit] of [['ru', 'кВт·ч'], ['uz', 'kVt·soat']]) {
        await setLanguage(page, lang);
        await page.goto(core.url('/fuel_sale/'));
        const cell = page.getByTestId('fuel-sale-table').locator('tr', { hasText: 'Электроэнергия' }).getByTestId('fuel-sale-volume');
        const text = (await cell.innerText({ timeout: GUARD })).replace(/\s/g, ' ');
        if (text !== `12,35 ${unit}`) throw new Error(`in ${lang} the charge's line reads "${text}"`);
        // The dispenser counters give the charger's figures in its unit too.
        await page.goto(core.url('/fuel_movements/'));
        const tank = page.getByTestId('tank-Сеть');
        await tank.getByText(`12,35 ${unit}`).waitFor({ timeout: GUARD });
        const said = (await tank.innerText()).replace(/\s/g, ' ');
        if (/\d [лl](?![А-Яа-яЁёA-Za-z])/.test(said)) throw new Error(`in ${lang} the charger's card speaks of litres: ${said}`);
      }
      await setLanguage(page, 'ru');
    },
  ],
  [
    'a charge ended at a figure past the connector is held in words until the administrator settles it, then its order closes',
    async () => {
      // The billed charge's order is paid; the connector can deliver 22 kW.
      await data('close_active_order', {
        order_id: order, payments: [{ payment_type: 'Cash', summ: 18517.5, delivery: 0, transaction: '', ticket: '', data: '', card_id: null }],
      });
      await data('save_nozzle', { ...nozzle, max_power_kw: 22 });
      await page.goto(core.url('/'));
      await card().getByTestId('ev-start').waitFor({ timeout: GUARD });
      await until(() => card().getByTestId('ev-start').isEnabled(), 'the start of a free charger');
      await card().getByLabel('Энергия').fill('10');
      await card().getByTestId('ev-start').click();
      const start = await csms.requestWhere('POST', '/api/v1/charge-points/CP-1/remote-start', (l) => !l.includes(order), 'the remote start of the held charge');
      const held = JSON.parse(start.slice(start.indexOf('{'))).external_order_id;
      if (!held || held === order) throw new Error(`the remote start names no new order: ${start}`);
      const event = (type, body) => csms.order(`push ${JSON.stringify({ type, data: { charge_point_id: 'CP-1', connector_id: 1, external_order_id: held, ...body } })}`);
      event('TransactionStarted', { transaction_id: 78 });
      event('ConnectorStatusChanged', { status: 'Charging' });
      event('MeterValuesReceived', { energy_consumed_wh: 300, power_w: 7000, soc: 40 });
      await card().getByTestId('ev-energy').getByText('0,30').waitFor({ timeout: GUARD });
      event('TransactionStopped', { transaction_id: 78, energy_consumed_kwh: 5000, total_cost: null });
      event('ConnectorStatusChanged', { status: 'Available' });

      const words = card().getByTestId('ev-held');
      await seen(words);
      const why = 'Станция сообщила 5 000,00 кВт·ч — больше, чем коннектор мощностью 22 кВт может отдать за ';
      const said = async () => (await words.innerText()).replace(/\s/g, ' ');
      for (const part of ['Зарядка задержана', why, 'Коннектор мог отдать за это время не больше', 'Последнее проверенное показание: 0,30 кВт·ч', 'Рассчитайте её в заказе']) {
        if (!(await said()).includes(part)) throw new Error(`the held card does not say "${part}": ${await said()}`);
      }
      for (const gone of ['ev-live', 'ev-progress', 'ev-stop', 'ev-start'])
        if (await card().getByTestId(gone).count()) throw new Error(`the held card still shows ${gone}`);
      // Not a passing notice: the card says it again after a reload, in Uzbek too.
      await setLanguage(page, 'uz');
      await page.reload();
      await seen(card().getByTestId('ev-held').getByText('Quvvatlash to‘xtatib qo‘yildi'));
      if (/[А-Яа-яЁё]/.test(await said())) throw new Error(`the Uzbek held card reads ${await said()}`);
      await page.screenshot({ path: join(artifacts, 'ev-held-card-uz.png') });
      await setLanguage(page, 'ru');

      const sheet = page.getByTestId('orders-sheet');
      const heldLine = sheet.getByTestId('ev-held-line');
      try {
        for (const { width, height } of [{ width: 1024, height: 768 }, { width: 1280, height: 800 }, { width: 1920, height: 1080 }]) {
          await page.setViewportSize({ width, height });
          await page.goto(core.url('/'));
          await seen(card().getByTestId('ev-held'));
          const spill = await card().evaluate((c) => {
            const box = c.getBoundingClientRect();
            const inner = c.querySelector('[data-testid="ev-held"]').getBoundingClientRect();
            return inner.left < box.left - 0.5 || inner.right > box.right + 0.5;
          });
          if (spill) throw new Error(`at ${width} px the held words run out of the card`);
          await card().screenshot({ path: join(artifacts, `ev-held-card-${width}.png`) });
          await card().getByRole('button', { name: 'Просмотреть активный заказ' }).click();
          await seen(heldLine);
          await heldLine.getByRole('button', { name: 'Удалить' }).click();
          await heldLine.getByTestId('ev-held-delete-why').getByText('Строку задержанной зарядки нельзя удалить').waitFor({ timeout: GUARD });
          await page.screenshot({ path: join(artifacts, `ev-held-line-${width}.png`), animations: 'disabled' });
          await heldLine.getByTestId('ev-settle').click();
          const choice = page.getByTestId('ev-settle-last-checked');
          await choice.getByText('По последнему проверенному показанию 0,30 кВт·ч').waitFor({ timeout: GUARD });
          await page.screenshot({ path: join(artifacts, `ev-held-settle-${width}.png`), animations: 'disabled' });
          if (width !== 1920) {
            await page.getByTestId('ev-settle-dialog').getByRole('button', { name: 'Отмена' }).click();
            await choice.waitFor({ state: 'detached', timeout: GUARD });
            await page.keyboard.press('Escape');
            await sheet.waitFor({ state: 'hidden', timeout: GUARD });
          }
        }
        // At the last checked figure: 0.30 kWh at 1 500, the service's 5 000 kWh kept beside it.
        await page.getByTestId('ev-settle-last-checked').click();
        const confirm = page.getByRole('alertdialog');
        await confirm.getByText('Зарядка будет оплачена по 0,30 кВт·ч на сумму 450 сум. Показание станции 5 000,00 кВт·ч останется в записи').waitFor({ timeout: GUARD });
        await page.screenshot({ path: join(artifacts, 'ev-held-confirm-1920.png'), animations: 'disabled' });
        await confirm.getByRole('button', { name: 'Рассчитать' }).click();
        await page.locator('.p-toast').getByText('Зарядка рассчитана, заказ можно закрыть').waitFor({ timeout: GUARD });
        await heldLine.waitFor({ state: 'detached', timeout: GUARD });
        await sheet.getByRole('button', { name: 'Добавить платеж и закрыть' }).click();
        await page.getByRole('button', { name: 'Завершить заказ' }).click();
        await page.locator('.p-toast').getByText('Заказ успешно закрыт').waitFor({ timeout: GUARD });
      } finally {
        await page.setViewportSize({ width: 1280, height: 800 });
      }
      const closed = await until(async () => {
        const active = await data('get_active_orders');
        return active.some((o) => o.id === held) ? null : true;
      }, 'the settled order to leave the active orders');
      if (!closed) throw new Error('the settled order stays open');
      if ((await data('ev_held_charges')).length) throw new Error('a charge is still held after its settlement');
    },
  ],
  [
    'the transactions list shows the service page and its figures',
    async () => {
      const txn = (id, status, wh, stopped) => ({
        id, charge_point_id: 'CP-1', connector_id: 1, id_tag: `TAG-${id}`, meter_start: 0, status, started_at: '2026-06-01T09:00:00Z',
        energy_consumed_wh: wh, stopped_at: stopped,
      });
      await csms.order(`transactions ${JSON.stringify([txn(1, 'Completed', 12345, '2026-06-01T10:05:00Z'), txn(2, 'Active', 2000, null)])}`);
      await enterCsmsMode(page, csms.url);
      await page.goto(core.url('/ev-transactions/'));
      const table = page.getByTestId('ev-transactions-table');
      await seen(table.getByText('TAG-1'));
      await table.getByText('1 ч 5 мин').waitFor({ timeout: GUARD });
      await page.getByText('14,35 кВт·ч').waitFor({ timeout: GUARD });
      await page.getByPlaceholder('Поиск транзакций').fill('TAG-2');
      await table.getByText('TAG-1').waitFor({ state: 'detached', timeout: GUARD });
    },
  ],
  [
    'the ID tags list blocks a tag and the API keys list shows a new key once',
    async () => {
      const tag = (status) => ({ id_tag: 'RFID-1', name: 'Флот', status, is_active: true, created_at: 'c', updated_at: 'u' });
      await csms.order(`answer GET /api/v1/id-tags 200 ${JSON.stringify({ items: [tag('Accepted')], total: 1, page: 1, limit: 50, total_pages: 1 })}`);
      await csms.order(`answer POST /api/v1/id-tags/*/block 200 ${envelope(tag('Blocked'))}`);
      await page.goto(core.url('/ev-id-tags/'));
      const tags = page.getByTestId('ev-id-tags-table');
      await tags.getByText('RFID-1').waitFor({ timeout: GUARD });
      await tags.getByRole('button', { name: 'Заблокировать' }).click();
      await csms.request('POST', '/api/v1/id-tags/RFID-1/block', 'the block');
      await tags.getByRole('button', { name: 'Разблокировать' }).waitFor({ timeout: GUARD });

      const key = { id: 'k1', name: 'Касса 2', prefix: 'drv_ab', scopes: ['transactions:read'], is_active: true, created_at: '2026-06-01T09:00:00Z' };
      await csms.order(`answer GET /api/v1/api-keys 200 ${envelope([])}`);
      await csms.order(`answer POST /api/v1/api-keys 201 ${envelope({ key: 'drv_ab.ONCE-ONLY', api_key: key })}`);
      await page.goto(core.url('/ev-api-keys/'));
      await page.getByTestId('ev-api-keys-table').getByText('API ключи отсутствуют').waitFor({ timeout: GUARD });
      await page.getByRole('button', { name: 'Создать', exact: true }).click();
      await page.getByPlaceholder('Например: Мобильное приложение').fill('Касса 2');
      await page.getByRole('dialog').getByRole('button', { name: 'Создать', exact: true }).click();
      const created = await csms.request('POST', '/api/v1/api-keys', 'the key creation');
      if (!created.includes('"expires_in_days":null')) throw new Error(`the creation sent ${created}`);
      const secret = page.getByTestId('ev-new-key');
      await secret.waitFor({ timeout: GUARD });
      if ((await secret.inputValue()) !== 'drv_ab.ONCE-ONLY') throw new Error('the new key is not shown');
      await page.getByRole('button', { name: 'Закрыть' }).click();
      await page.getByTestId('ev-api-keys-table').getByText('drv_ab...').waitFor({ timeout: GUARD });
      if ((await page.content()).includes('ONCE-ONLY')) throw new Error('the key text stays on the page');
    },
  ],
  [
    'monitoring and analytics show the service figures',
    async () => {
      await csms.order(`answer GET /api/v1/monitoring/stats 200 ${envelope({ total: 3, online: 2, offline: 1, stale: 0 })}`);
      await csms.order(
        `answer GET /api/v1/monitoring/heartbeats 200 ${envelope([{ charge_point_id: 'CP-1', is_connected: true, status: 'Available', seconds_since_heartbeat: 121 }])}`,
      );
      await page.goto(core.url('/ev-monitoring/'));
      await page.getByTestId('ev-heartbeats').getByText('Неактивен').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-monitoring-stats').getByText('Офлайн').waitFor({ timeout: GUARD });

      await csms.order(
        `answer GET /api/v1/analytics/revenue 200 ${envelope({ granularity: 'month', buckets: [{ period: '2026-06', revenue: 18517, transaction_count: 1 }], total_revenue: 18517, currency: 'UZS' })}`,
      );
      await csms.order(
        `answer GET /api/v1/analytics/peak-hours 200 ${envelope({ hours: [{ hour: 9, transaction_count: 3, energy_wh: 12345 }, { hour: 18, transaction_count: 5, energy_wh: 2000 }], busiest_hour: 18 })}`,
      );

      // The charging-service login shares the screens' files but not the chart library.
      await page.goto(core.url('/csms-login/'));
      await seen(page.getByTestId('csms-login-page'));
      if (chartLoads.length) throw new Error(`the chart library was fetched before any chart: ${chartLoads}`);

      await page.goto(core.url('/ev-analytics/'));
      await page.getByRole('button', { name: 'Год' }).click();
      await csms.request('GET', '/api/v1/analytics/revenue?granularity=month&days=365', 'the yearly revenue');
      await page.getByTestId('ev-revenue').getByText('06.2026').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-peaks').getByText('18:00').waitFor({ timeout: GUARD });
      // The revenue and hour bars are drawn on their canvases.
      for (const chart of ['ev-revenue-chart', 'ev-peaks-chart']) {
        const canvas = page.getByTestId(chart).locator('canvas');
        await canvas.waitFor({ timeout: GUARD });
        await until(
          () => canvas.evaluate((c) => c.width > 0 && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v !== 0)),
          `the ${chart} bars to be drawn`,
        );
      }
      if (!chartLoads.length) throw new Error('the charts were drawn without the chart library being fetched');
    },
  ],
  [
    'at 1024, 1280 and 1920 px in Russian and Uzbek each analytics tile has its label above its value, inside the tile',
    async () => {
      const summary = {
        total_stations: 3, stations_online: 2, stations_offline: 1, active_transactions: 1, transactions_today: 4,
        revenue_today: 1025000, revenue_month: 5400000, energy_today_wh: 120500, energy_month_wh: 900000, currency: 'UZS',
      };
      const found = [];
      try {
        for (const lang of ['ru', 'uz']) {
          await setLanguage(page, lang);
          for (const { width, height } of [{ width: 1024, height: 768 }, { width: 1280, height: 800 }, { width: 1920, height: 1080 }]) {
            await page.setViewportSize({ width, height });
            await csms.order(`answer GET /api/v1/analytics/summary 200 ${envelope(summary)}`);
            await page.goto(core.url('/ev-analytics/'));
            const tiles = page.getByTestId('ev-summary');
            await tiles.getByTestId('ev-tile-value').first().waitFor({ timeout: GUARD });
            const bad = await tiles.evaluate((box) =>
              [...box.querySelectorAll('.kv-ev-tile')].flatMap((tile) => {
                const t = tile.getBoundingClientRect();
                const label = tile.querySelector('[data-testid="ev-tile-label"]').getBoundingClientRect();
                const value = tile.querySelector('[data-testid="ev-tile-value"]').getBoundingClientRect();
                const inside = (r) => r.left >= t.left - 0.5 && r.right <= t.right + 0.5;
                return label.bottom <= value.top + 0.5 && inside(label) && inside(value) ? [] : [tile.innerText.replace(/\s+/g, ' ')];
              }),
            );
            await page.screenshot({ path: join(artifacts, `ev-analytics-${lang}-${width}.png`) });
            for (const tile of bad) found.push(`${lang} at ${width} px: "${tile}" runs its label into its value`);
          }
        }
      } finally {
        await setLanguage(page, 'ru');
      }
      if (found.length) throw new Error(found.join('\n'));
    },
  ],
]);

if (consoleErrors.length) console.log('console errors:', consoleErrors.join('\n'));
await close();
await csms.stop();
process.exit(ok ? 0 : 1);
