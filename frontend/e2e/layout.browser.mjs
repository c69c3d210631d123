// The screens at the sizes of a till's monitor (1024×768 and 1920×1080) in Debian's Chromium
// against the real core (dorvant-headless --ws), with two dispensers on pump simulators: every
// control of a dispenser card, the active-order sheet and the product form lies inside its card
// or dialog, a click on a card's amount reaches that card, the cards name an unknown link as
// such, the tank gauge is filled and ticked, the monitor's columns carry their captions.
// Screenshots of the home screen, the active-order sheet and the product and order lists at both
// sizes go to the artefacts.
import { join } from 'node:path';
import { runCases, saveFuel, startPumpSim } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall, core, artifacts } = s;
const pumps = [
  await startPumpSim(['--protocol', 'Sanki', '--nozzles', '2', '--price', '12500', '--rate', '50']),
  await startPumpSim(['--protocol', 'Sanki', '--nozzles', '2', '--price', '12500', '--rate', '50']),
];
const SIZES = [
  { width: 1024, height: 768 },
  { width: 1920, height: 1080 },
];

async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const card = (name) => page.getByTestId(`pump-${name}`);
const sheet = () => page.locator('.kv-orders-sheet');

/** Controls whose box leaves the box of the element they sit in (`containers`, a selector);
 *  `axes` "x" checks only left and right (a scrolling sheet may hold rows below its fold). */
async function controlsOutside(containers, axes = 'xy') {
  return page.evaluate(
    ([selector, both]) => {
      const out = [];
      for (const box of document.querySelectorAll(selector)) {
        const r = box.getBoundingClientRect();
        for (const c of box.querySelectorAll('input, select, textarea, button, label, [role="button"]')) {
          const q = c.getBoundingClientRect();
          if (q.width === 0 || q.height === 0 || getComputedStyle(c).visibility === 'hidden') continue;
          const x = q.left < r.left - 0.5 || q.right > r.right + 0.5;
          const y = both && (q.top < r.top - 0.5 || q.bottom > r.bottom + 0.5);
          if (x || y) {
            const name = c.getAttribute('aria-label') || c.textContent?.trim().slice(0, 20) || c.tagName;
            out.push(`${name} ${Math.round(q.left)}–${Math.round(q.right)} × ${Math.round(q.top)}–${Math.round(q.bottom)} in ${Math.round(r.left)}–${Math.round(r.right)} × ${Math.round(r.top)}–${Math.round(r.bottom)}`);
          }
        }
      }
      return out;
    },
    [containers, axes === 'xy'],
  );
}

async function expectInside(containers, where, axes = 'xy') {
  const outside = await controlsOutside(containers, axes);
  if (outside.length) throw new Error(`${where}: controls outside their box: ${outside.join('; ')}`);
}

/** The page itself does not scroll sideways. */
async function expectNoSidewaysScroll(where) {
  const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  if (scroll > client + 1) throw new Error(`${where}: the page is ${scroll} px wide in a ${client} px window`);
}

const ok = await runCases([
  [
    'set-up: two dispensers on pump simulators, a tank with a capacity, a shop product, an open shift',
    async () => {
      await s.logInAdmin();
      const { unit, group, fuel } = await saveFuel(data);
      const water = await data('save_product', {
        id: null, name: 'Вода', short_name: 'Вода', product_type: 'Product', unit_id: unit.id, bar_code: '4780000000217',
        article: '217', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: water.id, price_type: 'Sale', value: '3000', start_time: '2020-01-01T00:00:00Z' });
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: fuel.id, balance: '12000', volume_max: '20000',
      });
      for (const [i, pump] of pumps.entries()) {
        const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: pump.port, port_speed: 9600 });
        const dispenser = await data('save_dispenser', {
          id: null, name: `ТРК ${i + 1}`, base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
          csms_charge_point_id: null, max_single_volume: '60',
        });
        for (const address of [1, 2]) await data('save_nozzle', { id: null, address, dispenser_id: dispenser.id, tank_id: tank.id });
      }
      await data('open_shift', { data: [] });
    },
  ],
  [
    'a card names the link as unknown until the core reports it, never "Офлайн"',
    async () => {
      await page.goto(core.url('/'));
      const status = card('ТРК 1').getByTestId('pump-status');
      await status.waitFor({ timeout: 60000 });
      const first = (await status.innerText()).trim();
      if (first.includes('Офлайн')) throw new Error(`the card says "${first}" before the link is known`);
      await status.getByText('Ожидание').waitFor({ timeout: 60000 });
    },
  ],
  ...SIZES.map(({ width, height }) => [
    `at ${width}×${height} every control of a card lies inside it and a click on ТРК 1's amount reaches ТРК 1`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/'));
      for (const name of ['ТРК 1', 'ТРК 2']) await card(name).getByTestId('pump-status').getByText('Ожидание').waitFor({ timeout: 60000 });
      await expectInside('.kv-pump', 'the dispenser cards');
      await expectNoSidewaysScroll('the home screen');
      const boxes = await page.locator('.kv-pump').evaluateAll((cards) => cards.map((c) => c.getBoundingClientRect().toJSON()));
      for (const [i, a] of boxes.entries())
        for (const b of boxes.slice(i + 1))
          if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) throw new Error('two cards overlap');
      if ((await card('ТРК 1').getByTestId('fuel-pump-icon').count()) !== 1) throw new Error('the full-tank button has no drawn pump');
      const amount = card('ТРК 1').locator('.kv-pump-dose label').nth(1).locator('input');
      await amount.click();
      await page.keyboard.type('50000');
      const own = (await amount.inputValue()).replace(/\s/g, '');
      const other = await card('ТРК 2').locator('.kv-pump-dose input').first().inputValue();
      if (own !== '50000' || other !== '') throw new Error(`ТРК 1's amount holds "${own}", ТРК 2's volume "${other}"`);
      await amount.fill('');
      await page.screenshot({ path: join(artifacts, `home-${width}x${height}.png`) });
    },
  ]),
  ...SIZES.map(({ width, height }) => [
    `at ${width}×${height} the active-order sheet and the product form hold their controls, the lists do not scroll sideways`,
    async () => {
      await page.setViewportSize({ width, height });
      await page.goto(core.url('/'));
      await card('ТРК 1').waitFor({ timeout: 60000 });
      await page.getByRole('button', { name: 'Активные заказы' }).click();
      await sheet().waitFor({ timeout: 60000 });
      if (!(await sheet().getByTestId('order-line').count())) {
        await sheet().getByRole('button', { name: 'Продажа', exact: true }).click();
        await sheet().getByRole('button', { name: 'Выберите продукт или услугу' }).click();
        await sheet().getByPlaceholder('Поиск продукта').fill('Вода');
        await sheet().getByRole('option', { name: /Вода/ }).click();
        await sheet().getByRole('button', { name: 'Добавить', exact: true }).click();
        await sheet().getByTestId('order-line').first().waitFor({ timeout: 60000 });
      }
      await expectInside('.kv-orders-sheet', 'the active-order sheet', 'x');
      await page.screenshot({ path: join(artifacts, `active-order-${width}x${height}.png`) });
      await page.keyboard.press('Escape');

      await page.goto(core.url('/products/'));
      await page.locator('table.kv-table tbody tr', { hasText: 'Вода' }).first().waitFor({ timeout: 60000 });
      await expectNoSidewaysScroll('the products list');
      await page.screenshot({ path: join(artifacts, `products-${width}x${height}.png`) });
      await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить' }).click();
      await page.locator('.kv-form-dialog').getByText('Добавить товар').waitFor();
      await expectInside('.kv-form-dialog', 'the product form', 'x');
      await page.keyboard.press('Escape');

      await page.goto(core.url('/orders/'));
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.locator('.kv-table-wrap, .kv-table-cards').first().waitFor({ timeout: 60000 });
      await expectNoSidewaysScroll('the orders list');
      await page.screenshot({ path: join(artifacts, `orders-${width}x${height}.png`) });
    },
  ]),
  [
    "the tank gauge is filled in its state's colour and ticked at 25, 50 and 75 %",
    async () => {
      await page.goto(core.url('/tank_monitoring/'));
      const gauge = page.getByTestId('tank-gauge').first();
      await gauge.waitFor({ timeout: 60000 });
      const fill = await gauge.getByTestId('tank-fill').evaluate((el) => [getComputedStyle(el).backgroundColor, el.getBoundingClientRect().height]);
      if (/rgba\(0, 0, 0, 0\)|transparent/.test(fill[0]) || !(fill[1] > 0)) throw new Error(`the fill is ${fill[0]}, ${fill[1]} px high`);
      const ticks = await gauge.getByTestId('tank-tick').evaluateAll((els) => els.map((e) => e.style.bottom));
      if (ticks.join(',') !== '25%,50%,75%') throw new Error(`the ticks stand at ${ticks}`);
      await page.screenshot({ path: join(artifacts, 'tank-monitoring.png') });
    },
  ],
  [
    "the monitor's volume column is captioned \"Налито, л\"",
    async () => {
      await page.goto(core.url('/dispenser-monitor/'));
      const grid = page.getByTestId('monitor-grid');
      await grid.getByRole('row', { name: 'ТРК 1' }).waitFor({ timeout: 60000 });
      await grid.getByRole('columnheader', { name: 'Налито, л' }).waitFor();
    },
  ],
  [
    'no script error was raised by the pages',
    async () => {
      if (s.consoleErrors.length) throw new Error(s.consoleErrors.join('\n'));
    },
  ],
]);

for (const pump of pumps) await pump.stop();
await s.close();
process.exit(ok ? 0 : 1);
