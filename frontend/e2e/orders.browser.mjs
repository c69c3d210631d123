// The till's day in Debian's Chromium against the real core (dorvant-headless --ws): a Seller
// opens a shift, sells two shop products for cash (one picked from the list, one typed by a
// simulated keyboard-wedge scanner), closes the order, finds it in the order list, sells a product
// whose group has a discount and sees the discount on the line and in the total, and closes the
// shift.
import { Skip, runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall } = s;

/** A command's envelope data; a command the core lacks skips the case. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  const text = JSON.stringify(answer?.error ?? answer?.reply?.error ?? '');
  if (text.includes('not found')) throw new Skip(`the core has no "${cmd}" yet`);
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });
const sheet = () => page.locator('.kv-orders-sheet');

const LEMONADE = { name: 'Лимонад', code: '4780000000101', price: 12000 };
const WATER = { name: 'Вода', code: '4780000000217', price: 3000 };
// A product of a group with a 10 % discount at the till: 10 000 less 1 000.
const CHOCOLATE = { name: 'Шоколад', code: '4780000000323', price: 10000, discount: 1000 };
const day = { orderId: null };

async function shopProduct({ name, code }, groupId) {
  const units = await data('get_units');
  if (!units?.[0]?.id) throw new Error(`no unit to sell in: ${JSON.stringify(units)}`);
  const product = await data('save_product', {
    id: null, name, short_name: name, product_type: 'Product', unit_id: units[0].id, bar_code: code, article: code.slice(-4),
    group_id: groupId, discount_ids: [], tax_ids: [], image_paths: [],
  });
  return product;
}

async function openShiftPage() {
  await page.goto(s.core.url('/shift/'));
  await page.getByTestId('shift-page').waitFor({ timeout: 60000 });
}

const ok = await runCases([
  [
    'a Seller opens a shift with the tank readings',
    async () => {
      await s.logInAdmin();
      await data('save_tank', {
        id: null, name: 'Резервуар 1', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: 'no-product', balance: '5000', volume_max: '20000',
      });
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] });
      for (const item of [LEMONADE, WATER]) {
        const product = await shopProduct(item, group.id);
        await data('save_price', { product_id: product.id, price_type: 'Sale', value: String(item.price), start_time: '2020-01-01T00:00:00Z' });
      }
      const sweets = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Сладости', parent_id: null, discount_ids: [] });
      const chocolate = await shopProduct(CHOCOLATE, sweets.id);
      await data('save_price', { product_id: chocolate.id, price_type: 'Sale', value: String(CHOCOLATE.price), start_time: '2020-01-01T00:00:00Z' });
      await data('save_discount', {
        id: null, name: 'Сладости 10', discount_type: 'Price', discount_bound_type: 'Money', discount_unit_type: 'Percent', bound: '0',
        value: '10', order_type: 'Sale', order_types: ['Sale'], only_above_bound: false, product_ids: [], group_ids: [sweets.id],
      });
      await data('create_user', { full_name: 'Продавец Смены', username: 'seller3', phone_number: '', password: 'seller-pass-3', roles: ['Seller'] });
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await s.logIn('seller3', 'seller-pass-3');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });

      await openShiftPage();
      await page.getByRole('button', { name: 'Открыть смену' }).click();
      const dialog = page.locator('.kv-shift-dialog');
      await dialog.getByRole('cell', { name: 'Резервуар 1' }).waitFor({ timeout: 60000 });
      await dialog.getByLabel('Резервуар 1 Температура').fill('15.3');
      await dialog.getByRole('button', { name: 'Открыть смену' }).click();
      await toast('Смена успешно открыта');
      await page.getByRole('button', { name: 'Закрыть смену' }).waitFor({ timeout: 60000 });
      const current = await data('get_current_shift');
      if (!current?.id || current.d_close) throw new Error(`no open shift: ${JSON.stringify(current)}`);
      if (current.data_open?.[0]?.temperature !== 15.3) throw new Error(`opening readings: ${JSON.stringify(current.data_open)}`);
    },
  ],
  [
    'sells two shop products for cash, one of them scanned, and closes the order',
    async () => {
      await data('get_active_orders');
      await page.getByRole('button', { name: 'Активные заказы' }).click();
      await sheet().waitFor({ timeout: 60000 });
      await sheet().getByRole('button', { name: 'Продажа', exact: true }).click();
      await sheet().getByText('Товаров нет').waitFor({ timeout: 60000 });

      await sheet().getByRole('button', { name: 'Выберите продукт или услугу' }).click();
      await sheet().getByPlaceholder('Поиск продукта').fill('Лимон');
      await sheet().getByRole('option', { name: /Лимонад/ }).click();
      await sheet().getByRole('button', { name: 'Добавить', exact: true }).click();
      await sheet().getByTestId('order-line').filter({ hasText: LEMONADE.name }).waitFor({ timeout: 60000 });

      // The scanner types into no field: its keys come within a millisecond or two and end with
      // Enter. They are sent from inside the page, as a wedge's burst arrives, so that a loaded
      // test machine cannot spread them over the reader's 50 ms gap.
      await sheet().getByRole('heading', { name: /Товары/ }).click();
      await page.evaluate((code) => {
        for (const key of [...code, 'Enter'])
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      }, WATER.code);
      try {
        await sheet().getByTestId('order-line').filter({ hasText: WATER.name }).waitFor({ timeout: 60000 });
      } catch (e) {
        await page.screenshot({ path: `${s.artifacts}/orders-scan.png` });
        throw new Error(`the scanned product was not added: ${e}`);
      }

      // 15 000,00 in the one number form (a no-break blank between thousands, the decimal comma).
      await sheet().getByTestId('order-total').filter({ hasText: /^15\D000,00/ }).waitFor({ timeout: 60000 });
      await sheet().getByRole('button', { name: 'Добавить платеж и закрыть' }).click();
      await visible(page.getByRole('button', { name: 'Завершить заказ' })).click();
      await toast('Заказ успешно закрыт');

      const page1 = await data('get_orders', { first: 0, rows: 5, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: {} });
      const order = page1?.items?.[0];
      if (!order?.d_move || Number(order.summ) !== LEMONADE.price + WATER.price) throw new Error(`the closed order: ${JSON.stringify(order)}`);
      const payments = (order.payments ?? []).map((p) => [p.payment_type, Number(p.summ)]);
      if (JSON.stringify(payments) !== JSON.stringify([['Cash', LEMONADE.price + WATER.price]])) throw new Error(`payments: ${JSON.stringify(payments)}`);
      day.orderId = order.id;
      await page.keyboard.press('Escape');
    },
  ],
  [
    'finds the closed order in the order list',
    async () => {
      if (!day.orderId) throw new Skip('no order was closed');
      await page.goto(s.core.url('/orders/'));
      await page.getByTestId('order-page').waitFor({ timeout: 60000 });
      const row = page.locator('table.kv-table tbody tr', { hasText: day.orderId.slice(-8) });
      await row.waitFor({ timeout: 60000 });
      const text = await row.innerText();
      if (!text.includes('Перемещен') || !text.includes('Продажа')) throw new Error(`the row shows ${text}`);
      await row.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Посмотреть чек' })).click();
      const totals = page.getByTestId('order-summary-totals');
      await totals.waitFor({ timeout: 60000 });
      if (!(await totals.innerText()).includes('Сдача')) throw new Error(`summary: ${await totals.innerText()}`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'a product of a discounted group sells with the discount on its line and in the total',
    async () => {
      await page.goto(s.core.url('/shift/'));
      await page.getByTestId('shift-page').waitFor({ timeout: 60000 });
      await page.getByRole('button', { name: 'Активные заказы' }).click();
      await sheet().waitFor({ timeout: 60000 });
      await sheet().getByRole('button', { name: 'Продажа', exact: true }).click();
      await sheet().getByText('Товаров нет').waitFor({ timeout: 60000 });
      await sheet().getByRole('button', { name: 'Выберите продукт или услугу' }).click();
      await sheet().getByPlaceholder('Поиск продукта').fill('Шокол');
      await sheet().getByRole('option', { name: /Шоколад/ }).click();
      await sheet().getByRole('button', { name: 'Добавить', exact: true }).click();

      const line = sheet().getByTestId('order-line').filter({ hasText: CHOCOLATE.name });
      await line.waitFor({ timeout: 60000 });
      try {
        await line.getByText(/Скидка: 1\D000,00/).first().waitFor({ timeout: 60000 });
        await line.getByText(/10 % от суммы позиции = −1\D000 сум/).first().waitFor({ timeout: 60000 });
        await sheet().getByTestId('order-total').filter({ hasText: /^9\D000,00/ }).waitFor({ timeout: 60000 });
      } catch (e) {
        await page.screenshot({ path: `${s.artifacts}/orders-discount.png` });
        throw new Error(`the discount is not shown: ${e}; the line shows ${await line.innerText()}`);
      }
      await sheet().getByRole('button', { name: 'Добавить платеж и закрыть' }).click();
      await visible(page.getByRole('button', { name: 'Завершить заказ' })).click();
      await toast('Заказ успешно закрыт');

      const latest = await data('get_orders', { first: 0, rows: 1, page: 1, sort_field: 'DCreated', sort_order: 'Desc', filters: {} });
      const order = latest?.items?.[0];
      const sold = order?.items?.[0];
      if (Number(order?.summ) !== CHOCOLATE.price - CHOCOLATE.discount || Number(sold?.discount) !== CHOCOLATE.discount)
        throw new Error(`the closed order: ${JSON.stringify(order)}`);
      if (sold?.discounts?.[0]?.name !== 'Сладости 10') throw new Error(`the line's discounts: ${JSON.stringify(sold?.discounts)}`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'closes the shift',
    async () => {
      await openShiftPage();
      await page.getByRole('button', { name: 'Закрыть смену' }).click();
      const dialog = page.locator('.kv-shift-dialog');
      await dialog.getByText(/Вы действительно хотите закрыть смену/).waitFor({ timeout: 60000 });
      await dialog.getByRole('cell', { name: 'Резервуар 1' }).waitFor({ timeout: 60000 });
      await dialog.getByRole('button', { name: 'Закрыть смену' }).click();
      await toast('Смена успешно закрыта');
      await page.getByRole('button', { name: 'Открыть смену' }).waitFor({ timeout: 60000 });
      const current = await data('get_current_shift');
      if (current && !current.d_close) throw new Error(`the shift is still open: ${JSON.stringify(current)}`);
    },
  ],
  [
    'no script error was raised by the pages',
    async () => {
      if (s.consoleErrors.length) throw new Error(s.consoleErrors.join('\n'));
    },
  ],
]);

await s.close();
process.exit(ok ? 0 : 1);
