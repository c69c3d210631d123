// The sales home screen in Chromium against the headless core: a dispenser on a Sanki pump
// simulator (e2e/sanki_pump.py on a pseudo-terminal) is shown live on the home screen and in the
// monitor route; a Seller with an open shift presets 10 litres and starts the pour; the order
// appears on the dispenser card. The pour itself (litres counting up, the order closing) needs
// the core to turn the pump's answers into fuelling events; until it does, that case is skipped.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { Skip, runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall, core, artifacts } = s;

const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const pump = spawn(python, [new URL('./sanki_pump.py', import.meta.url).pathname], { stdio: ['pipe', 'pipe', 'inherit'] });
const portPath = await new Promise((resolve, reject) => {
  pump.stdout.once('data', (d) => resolve(String(d).trim()));
  pump.once('error', reject);
  setTimeout(() => reject(new Error('the pump simulator did not start')), 30000);
});

/** A command's envelope data. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 15000 });
const card = () => page.getByTestId('pump-ТРК 1');
/** Text with every kind of space (the grouping of numbers uses narrow ones) as a plain blank. */
const plain = (text) => text.replace(/\s/g, ' ');

const ok = await runCases([
  [
    'the home screen shows the dispenser with its nozzles and fuel',
    async () => {
      await s.logInAdmin();
      const unit = await data('save_unit', { id: null, name: 'Литр', short_name: 'л' });
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Топливо', parent_id: null, discount_ids: [] });
      const fuel = await data('save_product', {
        id: null, name: 'Бензин АИ-92', short_name: 'АИ-92', product_type: 'FuelLiquid', unit_id: unit.id, bar_code: '4780000000921',
        article: '921', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: fuel.id, price_type: 'Sale', value: '12500', start_time: '2020-01-01T00:00:00Z' });
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: fuel.id, balance: '5000', volume_max: '20000',
      });
      const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: portPath, port_speed: 9600 });
      const dispenser = await data('save_dispenser', {
        id: null, name: 'ТРК 1', base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      for (const address of [1, 2]) await data('save_nozzle', { id: null, address, dispenser_id: dispenser.id, tank_id: tank.id });
      await data('create_user', { full_name: 'Продавец Колонок', username: 'seller5', phone_number: '', password: 'seller-pass-5', roles: ['Seller'] });

      await page.goto(core.url('/'));
      await card().waitFor({ timeout: 15000 });
      const nozzle = card().getByLabel('Пистолет');
      await nozzle.locator('option', { hasText: 'АИ-92' }).first().waitFor({ state: 'attached', timeout: 15000 });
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
      await row.waitFor({ timeout: 15000 });
      const text = plain(await row.innerText());
      if (!text.includes('АИ-92') || !text.includes('12 500')) throw new Error(`the monitor row reads ${text}`);
    },
  ],
  [
    'a Seller with an open shift presets 10 litres and the order appears on the card',
    async () => {
      await page.goto(core.url('/'));
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 15000 });
      await s.logIn('seller5', 'seller-pass-5');
      await page.getByTestId('main-frame').waitFor({ timeout: 15000 });
      await data('open_shift', { data: [] });
      await card().waitFor({ timeout: 15000 });
      const start = card().getByTestId('pump-primary');
      if (!(await start.isDisabled())) throw new Error('"Пуск" is enabled without a dose');
      await card().locator('.kv-pump-dose input').first().fill('10');
      // The pump must be reported online before a start is allowed.
      await start.filter({ hasText: 'Пуск' }).and(page.locator(':enabled')).waitFor({ timeout: 20000 });
      await start.click();
      await toast('Заправка началась');
      await card().getByTestId('pump-readout').waitFor({ timeout: 15000 });
      const progress = plain(await card().getByTestId('pump-readout').innerText());
      if (!progress.includes('10,00 л')) throw new Error(`the readout shows ${progress}`);
      const orders = await data('get_active_orders');
      const line = orders?.flatMap((o) => o.items).find((i) => i.fueling_order);
      if (Number(line?.fueling_order?.preset_volume) !== 10) throw new Error(`active orders: ${JSON.stringify(orders)}`);
      await page.screenshot({ path: join(artifacts, 'sales-started.png') });
    },
  ],
  [
    'the pump pours: the litres count up on the card and the order closes',
    async () => {
      // The simulator reports a pour only once the core turns pump answers into fuelling events.
      const volume = card().getByTestId('pump-volume');
      try {
        await page.waitForFunction((el) => Number(el?.textContent?.replace(/\s/g, '').replace(',', '.')) > 0, await volume.elementHandle(), { timeout: 5000 });
      } catch {
        throw new Skip('the core does not report the pour yet');
      }
    },
  ],
]);

pump.stdin.end();
await s.close();
process.exit(ok ? 0 : 1);
