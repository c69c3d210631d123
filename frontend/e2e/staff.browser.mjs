// The screens as a new station's staff meet them, in Debian's Chromium against the real core
// (dorvant-headless --ws) with a pump simulator, an EV charger and the fake charging service, each
// at 1024, 1280 and 1920 px: no column held in place covers a cell of the lists (the orders with
// their sums, the products, the clients, the product balance report); the product form refuses an
// EAN-13 code whose check digit is wrong, in words; a label whose code cannot be drawn says so in
// the label's words; the dispenser counters with a charger on the station send their reads
// without a failure; the charging analytics, the active order and a contract's payments write
// every figure and date as the rest of the screens do.
import { join } from 'node:path';
import { runCases, saveFuel, startPumpSim } from './harness.mjs';
import { enterCsmsMode, startCsmsFake } from './csmsFake.mjs';
import { startSession } from './session.mjs';

const GUARD = 60000;
const SIZES = [
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];
const csms = await startCsmsFake(GUARD);
const pump = await startPumpSim(['--protocol', 'Sanki', '--nozzles', '2', '--price', '11000', '--rate', '50']);
const s = await startSession();
const { page, core, artifacts, data, coreCall } = s;
// Every text a canvas draws (the charts' axes and labels), kept for the checks.
await page.addInitScript(() => {
  window.__drawnTexts = [];
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function drawn(text, ...rest) {
    window.__drawnTexts.push(String(text));
    return fill.call(this, text, ...rest);
  };
});
// Every toast the pages show, as it appears (a toast leaves after a few seconds).
await page.addInitScript(() => {
  window.__toastTexts = [];
  const seen = new WeakSet();
  new MutationObserver(() => {
    for (const t of document.querySelectorAll('.p-toast-message')) {
      if (seen.has(t) || !t.innerText.trim()) continue;
      seen.add(t);
      window.__toastTexts.push(t.innerText.replace(/\s+/g, ' ').trim());
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
});
const toastTexts = () => page.evaluate(() => window.__toastTexts ?? []);

/** Every kind of space as a plain blank (figures are grouped with no-break spaces). */
const plain = (text) => text.replace(/\s/g, ' ');
/** Figures and dates in forms the screens never write: "10,000,000", "1,234.5", "2026-12-21". */
const FOREIGN = /\d{1,3}(,\d{3})+(?!\d)|\b\d{4}-\d{2}-\d{2}\b/;

async function own(cmd, args = {}) {
  const answer = await coreCall(cmd, args);
  if (!answer?.reply) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply;
}

/** The cells that a cell held in place (position: sticky) covers, row by row, in every table
 *  on the page; and whether the page itself scrolls sideways. */
async function coveredCells(where) {
  const found = await page.evaluate(() => {
    const out = [];
    for (const row of document.querySelectorAll('table tr')) {
      const cells = [...row.children].filter((c) => c.getBoundingClientRect().width > 0);
      for (const held of cells.filter((c) => getComputedStyle(c).position === 'sticky')) {
        const h = held.getBoundingClientRect();
        for (const cell of cells) {
          if (cell === held) continue;
          const c = cell.getBoundingClientRect();
          const across = Math.min(h.right, c.right) - Math.max(h.left, c.left);
          if (across > 0.5)
            out.push(`"${held.innerText.trim().slice(0, 20)}" covers ${Math.round(across)} px of "${cell.innerText.trim().slice(0, 20)}"`);
        }
      }
    }
    const wide = document.documentElement.scrollWidth > document.documentElement.clientWidth + 1;
    return { out, wide };
  });
  if (found.out.length) throw new Error(`${where}: ${found.out.slice(0, 5).join('; ')}`);
  if (found.wide) throw new Error(`${where}: the page scrolls sideways`);
}

const made = {};
const pay = (summ, payment_type = 'Cash') => ({ payment_type, summ: String(summ), delivery: 0, transaction: '', ticket: '', data: '' });

const ok = await runCases([
  [
    'set-up: fuel on a pump simulator, an EV charger, a shop product, closed sales, a client with a paid contract',
    async () => {
      await s.logInAdmin();
      const { unit, group, fuel } = await saveFuel(data);
      Object.assign(made, { unit, group, fuel });
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: fuel.id, balance: '12000', volume_max: '20000',
      });
      const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: pump.port, port_speed: 9600 });
      const dispenser = await data('save_dispenser', {
        id: null, name: 'ТРК 1', base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      for (const address of [1, 2]) await data('save_nozzle', { id: null, address, dispenser_id: dispenser.id, tank_id: tank.id });
      const energy = await data('save_product', {
        id: null, name: 'Электроэнергия', short_name: 'EV', product_type: 'Electricity', unit_id: unit.id, bar_code: '4780000000991',
        article: '991', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      const grid = await data('save_tank', {
        id: null, name: 'Сеть', protocol: null, address: null, server_address: null, server_port: null, port_name: null, port_speed: null,
        product_id: energy.id, balance: '0', volume_max: '100000',
      });
      const charger = await data('save_dispenser', {
        id: null, name: 'EV 1', base_address: 2, port_id: null, camera_id: null, state: 'Active', dispenser_type: 'EvCharger',
        csms_charge_point_id: 'CP-1', max_single_volume: null,
      });
      await data('save_nozzle', { id: null, address: 1, dispenser_id: charger.id, tank_id: grid.id, csms_connector_id: 1, connector_type: 'CCS2' });
      // Sums of six digits, where a cut column would read as a shorter figure.
      made.water = await data('save_product', {
        id: null, name: 'Вода минеральная', short_name: 'Вода', product_type: 'Product', unit_id: unit.id, bar_code: '4780000000014',
        article: '14', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: made.water.id, price_type: 'Sale', value: '121550', start_time: '2020-01-01T00:00:00Z' });
      await data('open_shift', { data: [] });
      for (const count of [1, 2, 9]) {
        const id = await data('add_sale_order', { id: null });
        const [current] = await data('add_item_to_order', { order_id: id, product_id: made.water.id, count: String(count), price: null });
        await data('close_active_order', { order_id: id, payments: [pay(Number(current.summ))] });
      }
      // The active order: 11.05 litres of fuel at 12 500.
      made.open = await data('add_sale_order', { id: null });
      await data('add_item_to_order', { order_id: made.open, product_id: fuel.id, count: '11.05', price: null });
      const client = await data('save_client', { id: null, client_type: 'Juridical', name: 'Автобаза', name_short: 'Автобаза', login: 'fleet-1', password: 'x' });
      made.contract = await data('save_contract', {
        id: null, device_id: '', client_id: client.id, name: 'Автобаза 2026', contract_name: 'Договор № 7', d_begin: '2026-01-01T00:00:00Z',
        d_end: '2030-12-31T00:00:00Z', limit_amount: '3000000', created_at: '', updated_at: '', deleted_at: null, version: 0,
      });
      made.payment = await data('add_payment_to_contract', {
        contract_id: made.contract.id, payment_type: 'Cash', summ: '3000000', transaction: 'п/п 12', data: '',
      });
    },
  ],
  ...SIZES.map(({ width, height }) => [
    `at ${width}×${height} no column held in place covers a cell of the lists, nor does a page scroll sideways`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/orders/'));
      await page.locator('table.kv-table tbody tr', { hasText: 'Продажа' }).first().waitFor({ timeout: GUARD });
      await coveredCells('the orders list');
      // Every sum is shown whole inside the list's box, or scrolled to, never cut by a column over it.
      const sums = await page.locator('table.kv-table tbody tr').evaluateAll((rows) =>
        rows.map((r) => r.innerText.replace(/\s/g, ' ')).filter((t) => /Продажа/.test(t)),
      );
      for (const want of ['121 550', '243 100', '1 093 950'])
        if (!sums.some((t) => t.includes(want))) throw new Error(`no row shows the sum ${want}: ${sums.join(' | ')}`);
      await page.screenshot({ path: join(artifacts, `orders-${width}.png`) });
      for (const [path, text] of [['/products/', 'Вода минеральная'], ['/clients/', 'Автобаза'], ['/contracts/', 'Автобаза 2026']]) {
        await page.goto(core.url(path));
        await page.locator('table tbody tr', { hasText: text }).first().waitFor({ timeout: GUARD });
        await coveredCells(`the list at ${path}`);
      }
      await page.goto(core.url('/product_report/'));
      await page.locator('table tbody tr', { hasText: 'Вода минеральная' }).first().waitFor({ timeout: GUARD });
      await coveredCells('the product balance report');
      await page.screenshot({ path: join(artifacts, `product-report-${width}.png`) });
    },
  ]),
  ...SIZES.map(({ width, height }, i) => [
    `at ${width}×${height} the product form refuses an EAN-13 code whose check digit is wrong, in words, and takes it corrected`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/products/'));
      await page.getByTestId('product-page').waitFor({ timeout: GUARD });
      await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить' }).click();
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Добавить товар').waitFor();
      const name = `Масло ${width}`;
      await form.locator('input[name="name"]').fill(name);
      await form.locator('input[name="short_name"]').fill(name);
      await form.locator('select[name="unit_id"]').selectOption(made.unit.id);
      await form.locator('select[name="group_id"]').selectOption(made.group.id);
      await form.locator('input[name="article"]').fill(String(6000 + i));
      // 478000000601 + its check digit, and the same code with a wrong one.
      const right = ['4780000006016', '4780000006023', '4780000006030'][i];
      const wrong = `${right.slice(0, 12)}${(Number(right[12]) + 5) % 10}`;
      await form.locator('input[name="bar_code"]').fill(wrong);
      const said = form.getByText('Неверная контрольная цифра штрих-кода EAN-13 (последняя из 13 цифр): проверьте код');
      await said.waitFor({ timeout: GUARD });
      const [box, text] = await Promise.all([form.boundingBox(), said.boundingBox()]);
      if (text.x < box.x || text.x + text.width > box.x + box.width + 0.5) throw new Error('the refusal runs past the form');
      if (!(await form.getByRole('button', { name: 'Сохранить' }).isDisabled())) throw new Error('the form offers to save a wrong check digit');
      if ((await data('get_products')).some((p) => p.name === name)) throw new Error('the product was stored with a wrong check digit');
      await form.locator('input[name="bar_code"]').fill(right);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Данные сохранены').first().waitFor({ timeout: GUARD });
      const stored = (await data('get_products')).find((p) => p.name === name);
      if (stored?.bar_code !== right) throw new Error(`the stored product: ${JSON.stringify(stored)}`);
    },
  ]),
  [
    "a label whose EAN-13 code cannot be drawn says so in the label's words",
    async () => {
      // A code stored by an earlier version (or the central server) with a wrong check digit.
      const product = await data('save_product', {
        id: null, name: 'Антифриз', short_name: 'Антифриз', product_type: 'Product', unit_id: made.unit.id, bar_code: '4780000000012',
        article: '12', group_id: made.group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await page.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('settings-storage') ?? '{"state":{"data":{}},"version":3}');
        stored.state.data = { ...stored.state.data, labelPrinterName: 'Этикетки' };
        localStorage.setItem('settings-storage', JSON.stringify(stored));
      });
      await page.goto(core.url('/products/'));
      const row = page.locator('table.kv-table tbody tr', { hasText: product.name });
      await row.first().waitFor({ timeout: GUARD });
      await row.getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Печать этикетки' }).locator('visible=true').first().click();
      await page.locator('.kv-label-dialog').getByRole('button', { name: 'Печать' }).click();
      const toast = page.locator('.p-toast-message', { hasText: 'Не удалось напечатать этикетку' });
      await toast.waitFor({ timeout: GUARD });
      const text = plain(await toast.innerText());
      if (!text.includes('у штрих-кода EAN-13 неверная контрольная цифра, исправьте штрих-код товара') || /чек|general_error|checksum/i.test(text))
        throw new Error(`the label's failure reads: ${text}`);
    },
  ],
  ...SIZES.map(({ width, height }) => [
    `at ${width}×${height} the dispenser counters with an EV charger on the station send their reads without a failure`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/'));
      await page.getByTestId('pump-ТРК 1').getByTestId('pump-status').getByText('Ожидание').waitFor({ timeout: GUARD });
      await page.goto(core.url('/fuel_movements/'));
      await page.waitForFunction(() => window.__toastTexts.some((t) => /Команды отправлены на колонки|Некоторые команды не выполнены/.test(t)), null, { timeout: GUARD });
      const said = await toastTexts();
      if (said.some((t) => t.includes('Некоторые команды не выполнены')) || !said.some((t) => t.includes('Команды отправлены на колонки')))
        throw new Error(`the counters said: ${said.join(' | ')}`);
      await page.screenshot({ path: join(artifacts, `fuel-movements-${width}.png`) });
    },
  ]),
  ...SIZES.map(({ width, height }) => [
    `at ${width}×${height} the active order and a contract's payments write figures and dates in the screens' forms`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/'));
      await page.getByRole('button', { name: 'Активные заказы' }).click();
      const line = page.locator('.kv-orders-sheet').getByTestId('order-line').first();
      await line.waitFor({ timeout: GUARD });
      const text = plain(await line.innerText());
      if (!text.includes('11,05 л × 12 500,00')) throw new Error(`the active order's line reads: ${text}`);
      await page.keyboard.press('Escape');

      await page.goto(core.url('/contracts/'));
      const row = page.locator('tr', { hasText: 'Автобаза 2026' });
      await row.first().waitFor({ timeout: GUARD });
      await row.getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Просмотреть детали' }).locator('visible=true').first().click();
      const details = page.getByRole('dialog', { name: 'Детали договора' });
      await details.getByRole('tab', { name: /^Оплаты/ }).click();
      const payments = details.getByTestId('payments');
      await payments.waitFor({ timeout: GUARD });
      const said = plain(await payments.innerText());
      const day = new Date(made.payment.d_created);
      const shown = `${String(day.getDate()).padStart(2, '0')}.${String(day.getMonth() + 1).padStart(2, '0')}.${day.getFullYear()}`;
      if (!said.includes(`3 000 000 сум`) || !said.includes(shown) || FOREIGN.test(said)) throw new Error(`the payments read: ${said}`);
      await page.keyboard.press('Escape');
    },
  ]),
  ...SIZES.map(({ width, height }, i) => [
    `at ${width}×${height} the charging analytics write their figures, periods and chart axes in the screens' forms`,
    async () => {
      if (i === 0) {
        const envelope = (body) => JSON.stringify({ success: true, data: body, error: null });
        await csms.order(
          `answer GET /api/v1/analytics/revenue 200 ${envelope({
            granularity: 'day',
            buckets: [
              { period: '2026-12-21', revenue: 10000000, transaction_count: 1200 },
              { period: '2026-12-22', revenue: 2500000, transaction_count: 310 },
            ],
            total_revenue: 12500000,
            currency: 'UZS',
          })}`,
        );
        await csms.order(
          `answer GET /api/v1/analytics/energy 200 ${envelope({
            granularity: 'day',
            buckets: [{ period: '2026-12-21', energy_wh: 12345678, transaction_count: 1200 }],
            total_energy_wh: 12345678,
          })}`,
        );
        const config = await own('get_device_config');
        await own('update_device_config', { config: { ...config, csms_enabled: true, csms_url: csms.url, csms_api_key: 'staff-browser-key' } });
        const status = await own('csms_connect');
        if (!status.connected) throw new Error(`csms_connect: ${JSON.stringify(status)}`);
        // The charging-service screens are those of the window's charging-service mode.
        await enterCsmsMode(page, csms.url);
      }
      await page.setViewportSize({ width, height });
      await page.evaluate(() => {
        window.__drawnTexts = [];
      });
      await page.goto(core.url('/ev-analytics/'));
      const revenue = page.getByTestId('ev-revenue');
      await revenue.getByText('21.12.2026').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-energy').getByText('21.12.2026').waitFor({ timeout: GUARD });
      const table = plain(await revenue.innerText());
      if (!table.includes('10 000 000') || !table.includes('1 200')) throw new Error(`the revenue table reads: ${table}`);
      const canvas = page.getByTestId('ev-revenue-chart').locator('canvas');
      await canvas.waitFor({ timeout: GUARD });
      let drawn = [];
      const deadline = Date.now() + GUARD;
      while (Date.now() < deadline) {
        drawn = (await page.evaluate(() => window.__drawnTexts)).map(plain);
        if (drawn.includes('10 000 000') && drawn.includes('21.12.2026')) break;
        await page.waitForFunction((n) => window.__drawnTexts.length > n, drawn.length, { timeout: GUARD }).catch(() => {});
      }
      if (!drawn.includes('10 000 000') || !drawn.includes('21.12.2026')) throw new Error(`the charts drew: ${drawn.join(' | ')}`);
      const foreign = [...drawn, plain(await page.getByTestId('ev-analytics').innerText())].filter((t) => FOREIGN.test(t));
      if (foreign.length) throw new Error(`figures or dates in another form: ${foreign.slice(0, 5).join(' | ')}`);
      await page.screenshot({ path: join(artifacts, `ev-analytics-${width}.png`) });
    },
  ]),
  [
    'no script error was raised by the pages',
    async () => {
      if (s.consoleErrors.length) throw new Error(s.consoleErrors.join('\n'));
    },
  ],
]);

await s.close();
await pump.stop();
await csms.stop();
process.exit(ok ? 0 : 1);
