// The contract screens in Chromium against the real core: a contract for a client with a car and
// a fuel quota is created, paid, signed and renewed through the list and the details dialog.
import { join } from 'node:path';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, core, artifacts, coreCall } = s;

const row = (name) => page.locator('tr', { hasText: name });
const details = () => page.getByRole('dialog', { name: 'Детали договора' });

/** The data of a command's enveloped answer, or a failure naming the command. */
async function data(cmd, params) {
  const answer = await coreCall(cmd, { params });
  const result = answer?.reply?.result;
  if (!result || result.data === undefined) throw new Error(`${cmd}: ${JSON.stringify(answer)}`);
  return result.data;
}

async function contractsInCore() {
  const answer = await coreCall('get_all_contracts', {});
  const data = answer?.reply?.result?.data;
  if (!Array.isArray(data)) throw new Error(`get_all_contracts: ${JSON.stringify(answer)}`);
  return data;
}

async function openTab(name) {
  await details().getByRole('tab', { name: new RegExp(`^${name}`) }).click();
}

const ok = await runCases([
  [
    'a client and a fuel product are on file',
    async () => {
      await s.logInAdmin();
      await data('save_client', { id: null, client_type: 'Juridical', name: 'Автобаза', name_short: 'Автобаза', login: 'fleet-1', password: 'x' });
      const units = await data('get_units');
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Топливо', parent_id: null, discount_ids: [] });
      const fuel = await data('save_product', {
        id: null, name: 'ДТ', short_name: 'ДТ', product_type: 'FuelLiquid', unit_id: units[0].id, bar_code: 'bc-dt', article: '4242',
        group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: fuel.id, price_type: 'Sale', value: '12.5', start_time: '2020-01-01T00:00:00Z' });
    },
  ],
  [
    'an administrator creates a contract through the form',
    async () => {
      await page.goto(core.url('/contracts/'));
      await page.getByRole('heading', { name: 'Договоры' }).waitFor({ timeout: 15000 });
      await page.getByRole('button', { name: 'Добавить' }).click();
      const form = page.getByRole('dialog', { name: 'Добавить договор' });
      await form.waitFor();
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await form.getByText('Название договора обязательно').first().waitFor();
      await form.locator('input[name="name"]').fill('Автобаза 2026');
      await form.locator('input[name="contract_name"]').fill('Договор № 7');
      await form.locator('input[name="d_begin"]').fill('2026-01-01');
      await form.locator('input[name="d_end"]').fill('2026-12-31');
      await form.locator('input[name="limit_amount"]').fill('1000');
      const client = form.locator('select[name="client_id"]');
      await client.locator('option', { hasText: 'Автобаза' }).waitFor({ state: 'attached', timeout: 15000 });
      await client.selectOption({ label: 'Автобаза' });
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Данные созданы').waitFor({ timeout: 15000 });
      await row('Автобаза 2026').getByText('Черновик').waitFor({ timeout: 15000 });
    },
  ],
  [
    'a car and a fuel quota are added in the details dialog',
    async () => {
      await row('Автобаза 2026').getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Просмотреть детали' }).click();
      await details().getByText('Договор № 7').waitFor({ timeout: 15000 });
      await details().getByRole('button', { name: 'Добавить машину' }).click();
      const car = page.getByRole('dialog', { name: 'Добавить машину' });
      await car.locator('input[name="car_name"]').fill('01 A 123 BC');
      await car.getByRole('button', { name: 'Сохранить' }).click();
      await details().getByText('01 A 123 BC').waitFor({ timeout: 15000 });

      await openTab('Товары');
      await details().getByRole('button', { name: 'Добавить товар' }).click();
      const quota = page.getByRole('dialog', { name: 'Добавить товар' });
      await quota.locator('select[name="product_id"] option', { hasText: 'ДТ' }).waitFor({ state: 'attached', timeout: 15000 });
      await quota.locator('select[name="product_id"]').selectOption({ label: 'ДТ' });
      await quota.locator('input[name="count"]').fill('40');
      await quota.getByRole('button', { name: 'Сохранить' }).click();
      await details().getByRole('tab', { name: 'Товары (1)' }).waitFor({ timeout: 15000 });
    },
  ],
  [
    'the contract is paid in full and signed',
    async () => {
      await openTab('Оплаты');
      await details().getByTestId('price-in-force').getByText(/1[\s,]?500 сум/).waitFor({ timeout: 15000 });
      await details().getByRole('button', { name: 'Добавить оплату' }).click();
      const types = await details().locator('select[name="payment_type"] option').allTextContents();
      if (types.join('|') !== 'Наличные|Банковская карта') throw new Error(`payment types offered: ${types}`);
      await details().locator('input[name="summ"]').fill('1500.01');
      await details().getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Сумма платежей превысит цену договора').waitFor({ timeout: 15000 });
      await details().locator('input[name="summ"]').fill('1500');
      await details().getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Оплата добавлена').waitFor({ timeout: 15000 });
      await details().getByRole('button', { name: 'Подписать договор' }).click();
      await page.getByText('Договор подписан').waitFor({ timeout: 15000 });
      await details().getByTestId('lifecycle').getByText('Подписан').waitFor();
      await page.screenshot({ path: join(artifacts, 'contracts-signed.png') });
    },
  ],
  [
    'the signed contract is renewed into a draft successor',
    async () => {
      await details().getByRole('button', { name: 'Продлить' }).click();
      const renew = page.getByRole('dialog', { name: 'Продление договора' });
      await renew.getByTestId('carry-over').getByText(/1[\s,]?000 сум/).waitFor();
      if ((await renew.locator('input[name="renew_begin"]').inputValue()) !== '2026-12-31')
        throw new Error('the renewal does not start at the old end');
      await renew.getByRole('button', { name: 'Продлить' }).click();
      await page.getByText('Договор продлён — создан черновик-преемник').waitFor({ timeout: 15000 });
      const all = await contractsInCore();
      const successor = all.find((c) => c.contract_name === 'Договор № 7 (продление)');
      if (!successor || successor.status !== 'Draft' || String(successor.limit_amount) !== '1000')
        throw new Error(`successor: ${JSON.stringify(successor)}`);
      if (successor.contract_cars.length !== 1 || successor.contract_products.length !== 1)
        throw new Error(`successor lacks the car or the quota: ${JSON.stringify(successor)}`);
      const old = all.find((c) => c.contract_name === 'Договор № 7');
      if (!old || old.status !== 'Active' || String(old.limit_spent) !== '1000')
        throw new Error(`renewed contract: ${JSON.stringify(old)}`);
    },
  ],
]);

if (s.consoleErrors.length > 0) console.error('page errors:', s.consoleErrors);
await s.close();
process.exit(ok && s.consoleErrors.length === 0 ? 0 : 1);
