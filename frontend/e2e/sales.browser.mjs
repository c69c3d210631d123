// The sales home screen in Chromium against the headless core: a dispenser on a Sanki pump
// simulator (the dorvant-pump-sim program on a pseudo-terminal) is shown live on the home screen
// and in the monitor route; a Seller with an open shift presets 10 litres and starts the pour, the
// customer lifts the nozzle, the litres count up on the card, and the fuelling closes with exactly
// what the pump measured.
import { join } from 'node:path';
import { runCases, saveFuel, startPumpSim } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall, core, artifacts } = s;

// Half a litre a second: the pour of 10 litres lasts long enough for the screen to show it.
const pump = await startPumpSim(['--protocol', 'Sanki', '--nozzles', '2', '--price', '12500', '--rate', '50']);
const portPath = pump.port;

/** The bus address of each nozzle, by nozzle id; the nozzle the Seller's pour runs on. */
const nozzleAddress = {};
let pourAddress = null;

/** A command's envelope data. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

/** The order the Seller sold and closed; the history sheet shows its receipt. */
let soldOrder = null;
/** The id of the dispenser "ТРК 1". */
let pumpId = null;

/** The questions the page sent to the core over its own bridge connection, as parsed frames. */
const sentFrames = [];
page.on('websocket', (ws) =>
  ws.on('framesent', (frame) => {
    try {
      sentFrames.push(JSON.parse(String(frame.payload)));
    } catch {
      // not a command frame
    }
  }),
);
const historyQuestions = () => sentFrames.filter((f) => f.cmd === 'get_history_orders').map((f) => f.args?.params);

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });
const card = () => page.getByTestId('pump-ТРК 1');
/** Text with every kind of space (the grouping of numbers uses narrow ones) as a plain blank. */
const plain = (text) => text.replace(/\s/g, ' ');

const ok = await runCases([
  [
    'the home screen shows the dispenser with its nozzles and fuel',
    async () => {
      await s.logInAdmin();
      const { fuel } = await saveFuel(data);
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: fuel.id, balance: '5000', volume_max: '20000',
      });
      const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: portPath, port_speed: 9600 });
      const dispenser = await data('save_dispenser', {
        id: null, name: 'ТРК 1', base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      pumpId = dispenser.id;
      for (const address of [1, 2]) {
        const nozzle = await data('save_nozzle', { id: null, address, dispenser_id: dispenser.id, tank_id: tank.id });
        nozzleAddress[nozzle.id] = address;
      }
      await data('create_user', { full_name: 'Продавец Колонок', username: 'seller5', phone_number: '', password: 'seller-pass-5', roles: ['Seller'] });

      await page.goto(core.url('/'));
      await card().waitFor({ timeout: 60000 });
      const nozzle = card().getByLabel('Пистолет');
      await nozzle.locator('option', { hasText: 'АИ-92' }).first().waitFor({ state: 'attached', timeout: 60000 });
      const options = (await nozzle.locator('option').allInnerTexts()).map(plain);
      if (options.length !== 2 || !options.every((o) => o.includes('АИ-92') && o.includes('12 500'))) throw new Error(`the nozzles read ${options}`);
      await page.screenshot({ path: join(artifacts, 'sales-home.png') });
    },
  ],
  [
    'the monitor route lists the dispenser with its fuel and price',
    async () => {
      await page.goto(core.url('/dispenser-monitor/'));
      const row = page.getByTestId('monitor-grid').getByRole('row', { name: 'ТРК 1' });
      await row.waitFor({ timeout: 60000 });
      const text = plain(await row.innerText());
      if (!text.includes('АИ-92') || !text.includes('12 500')) throw new Error(`the monitor row reads ${text}`);
    },
  ],
  [
    'a Seller with an open shift presets 10 litres and the order appears on the card',
    async () => {
      await page.goto(core.url('/'));
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await s.logIn('seller5', 'seller-pass-5');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await data('open_shift', { data: [] });
      await card().waitFor({ timeout: 60000 });
      const start = card().getByTestId('pump-primary');
      if (!(await start.isDisabled())) throw new Error('"Пуск" is enabled without a dose');
      await card().locator('.kv-pump-dose input').first().fill('10');
      // The pump must be reported online before a start is allowed.
      await start.filter({ hasText: 'Пуск' }).and(page.locator(':enabled')).waitFor({ timeout: 60000 });
      // The customer has taken the nozzle chosen on the card: the pump pours once the core
      // authorises the dose.
      pourAddress = nozzleAddress[await card().getByLabel('Пистолет').inputValue()];
      if (!pourAddress) throw new Error('no nozzle is chosen on the card');
      pump.send(`lift ${pourAddress}`);
      await start.click();
      await toast('Заправка началась');
      await card().getByTestId('pump-readout').waitFor({ timeout: 60000 });
      const progress = plain(await card().getByTestId('pump-readout').innerText());
      if (!progress.includes('10,00 л')) throw new Error(`the readout shows ${progress}`);
      const orders = await data('get_active_orders');
      const line = orders?.flatMap((o) => o.items).find((i) => i.fueling_order);
      if (Number(line?.fueling_order?.preset_volume) !== 10) throw new Error(`active orders: ${JSON.stringify(orders)}`);
      await page.screenshot({ path: join(artifacts, 'sales-started.png') });
    },
  ],
  [
    'the pump pours: the litres count up on the card and the fuelling closes with exactly 10 litres',
    async () => {
      const volume = card().getByTestId('pump-volume');
      const litresOf = (text) => Number(text.replace(/\s/g, '').replace(',', '.'));
      /** The litres on the card once `wanted` holds for them (read again and again, the card may redraw). */
      async function litresWhen(wanted, what) {
        const deadline = Date.now() + 60000;
        while (Date.now() < deadline) {
          const shown = litresOf(await volume.innerText({ timeout: 60000 }));
          if (wanted(shown)) return shown;
          await page.waitForTimeout(50);
        }
        throw new Error(`the card never showed ${what}: it reads ${plain(await card().innerText())}; the pump: ${JSON.stringify(await pump.nozzle(pourAddress))}`);
      }
      const firstLitres = await litresWhen((v) => v > 0 && v < 10, 'a part of the dose');
      const secondLitres = await litresWhen((v) => v > firstLitres, `more than ${firstLitres} l`);
      await page.screenshot({ path: join(artifacts, 'sales-pouring.png') });
      if (!(secondLitres > firstLitres)) throw new Error(`the litres read ${firstLitres}, then ${secondLitres}`);

      // The pump stops at the dose; the core closes the fuelling and the card offers the payment.
      await card().getByTestId('pump-primary').filter({ hasText: 'Оплата' }).waitFor({ timeout: 90000 });
      const shown = `${plain(await volume.innerText())} л, ${plain(await card().getByTestId('pump-amount').innerText())} сум`;
      if (litresOf(await volume.innerText()) !== 10 || !shown.includes('125 000')) throw new Error(`the card reads ${shown}`);
      const measured = await pump.nozzle(pourAddress);
      if (measured.total_volume !== 1000 || measured.total_amount !== 125000) throw new Error(`the pump measured ${JSON.stringify(measured)}`);
      const orders = await data('get_active_orders');
      const fo = orders?.flatMap((o) => o.items).find((i) => i.fueling_order)?.fueling_order;
      if (!fo?.d_move || Number(fo.volume) !== 10 || Number(fo.amount) !== 125000) throw new Error(`the fuelling order: ${JSON.stringify(fo)}`);
      pump.send(`hang ${pourAddress}`);
      await page.screenshot({ path: join(artifacts, 'sales-poured.png') });
    },
  ],
  [
    'the Seller takes the cash on "Оплата": the order closes with the 10 litres and 125 000',
    async () => {
      await card().getByTestId('pump-primary').filter({ hasText: 'Оплата' }).click();
      const sheet = page.locator('.kv-orders-sheet');
      await sheet.getByTestId('order-total').filter({ hasText: /^125\D000,00/ }).waitFor({ timeout: 60000 });
      await sheet.getByRole('button', { name: 'Добавить платеж и закрыть' }).click();
      await visible(page.getByRole('button', { name: 'Завершить заказ' })).click();
      await toast('Заказ успешно закрыт');
      const closed = await data('get_orders', { first: 0, rows: 5, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: {} });
      const order = closed?.items?.[0];
      const line = order?.items?.find((i) => i.fueling_order);
      if (!order?.d_move || Number(order.summ) !== 125000 || Number(line?.count) !== 10) throw new Error(`the closed order: ${JSON.stringify(order)}`);
      if ((await data('get_active_orders'))?.length) throw new Error('the order is still active');
      soldOrder = order;
      await page.keyboard.press('Escape');
      // The card is free for the next sale.
      await card().getByTestId('pump-primary').filter({ hasText: 'Пуск' }).waitFor({ timeout: 60000 });
      await page.screenshot({ path: join(artifacts, 'sales-paid.png') });

      // The card's "⋮" menu closes on Escape, and on a press beside it.
      const menu = card().getByRole('menu');
      await card().getByTestId('pump-menu-toggle').click();
      await menu.waitFor({ timeout: 60000 });
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached', timeout: 60000 });
      await card().getByTestId('pump-menu-toggle').click();
      await menu.waitFor({ timeout: 60000 });
      await page.mouse.click(5, 700);
      await menu.waitFor({ state: 'detached', timeout: 60000 });
    },
  ],
  [
    'the dispenser history sheet shows the sold order as its receipt, asks again on a new limit and closes',
    async () => {
      if (!soldOrder) throw new Error('no order was sold');
      await card().getByRole('button', { name: 'Действия' }).click();
      await card().getByRole('menuitem', { name: 'История заказов' }).click();
      const sheet = page.locator('.kv-history-sheet');
      await sheet.getByText(`История заказов колонки #${pumpId}`).waitFor({ timeout: 60000 });
      const cheque = `#${soldOrder.id.slice(-8).toUpperCase()}`;
      const receipt = sheet.getByTestId('history-receipt').filter({ hasText: cheque });
      await receipt.waitFor({ timeout: 60000 });
      const text = plain(await receipt.innerText());
      // The unit is shown when the core's order line carries it with its product.
      for (const part of [`Чек № ${cheque}`, '1. Бензин АИ-92', /\b10( л)? x 12 500 = 125 000 сум/, 'Сумма: 125 000 сум', 'Итого: 125 000 сум'])
        if (typeof part === 'string' ? !text.includes(part) : !part.test(text)) throw new Error(`the receipt lacks "${part}": ${text}`);
      const first = historyQuestions().at(-1);
      if (first?.limit !== 15 || first.dispenser_id !== pumpId)
        throw new Error(`the sheet asked ${JSON.stringify(historyQuestions())}`);
      // The sheet has slid in whole before the picture is taken.
      await page.waitForFunction(() => {
        const box = document.querySelector('.kv-history-sheet')?.getBoundingClientRect();
        return box !== undefined && box.right <= window.innerWidth + 1;
      }, null, { timeout: 60000 });
      await page.screenshot({ path: join(artifacts, 'sales-history.png') });

      const asked = historyQuestions().length;
      await sheet.getByLabel('Показать последние').selectOption({ label: '5 заказов' });
      await receipt.waitFor({ timeout: 60000 });
      const again = historyQuestions().slice(asked);
      if (again.length !== 1 || again[0]?.limit !== 5 || again[0]?.dispenser_id !== pumpId)
        throw new Error(`after the new limit the sheet asked ${JSON.stringify(again)}`);

      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached', timeout: 60000 });
      // Opened again, it keeps the last choice.
      await card().getByRole('button', { name: 'Действия' }).click();
      await card().getByRole('menuitem', { name: 'История заказов' }).click();
      await receipt.waitFor({ timeout: 60000 });
      if (historyQuestions().at(-1)?.limit !== 5) throw new Error(`reopened, the sheet asked ${JSON.stringify(historyQuestions().at(-1))}`);
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached', timeout: 60000 });
    },
  ],
]);

await pump.stop();
await s.close();
process.exit(ok ? 0 : 1);
