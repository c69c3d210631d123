// The contract screens in Chromium against the real core: a contract for a client with a car and
// a fuel quota is created; the car gets a card of the client bound, a new card made and bound,
// a top-up and a car limit; the contract is paid, signed and renewed through the list and the
// details dialog.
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
      const client = await data('save_client', { id: null, client_type: 'Juridical', name: 'Автобаза', name_short: 'Автобаза', login: 'fleet-1', password: 'x' });
      await data('save_card', {
        id: null, device_id: '', client_id: client.id, client: null, topups: null, name: 'Карта водителя', hw_id: 'C0FFEE01',
        contract_car_id: null, balance: 0, reserved: 0, d_begin: '2026-01-01T00:00:00Z', d_end: '2030-12-31T00:00:00Z',
        state: 'Ready', comment: '', created_at: '', updated_at: '', deleted_at: null, version: 0,
      });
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
      await page.getByRole('heading', { name: 'Договоры' }).waitFor({ timeout: 60000 });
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
      await client.locator('option', { hasText: 'Автобаза' }).waitFor({ state: 'attached', timeout: 60000 });
      await client.selectOption({ label: 'Автобаза' });
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Данные созданы').waitFor({ timeout: 60000 });
      await row('Автобаза 2026').getByText('Черновик').waitFor({ timeout: 60000 });
    },
  ],
  [
    'a car and a fuel quota are added in the details dialog',
    async () => {
      await row('Автобаза 2026').getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Просмотреть детали' }).click();
      await details().getByText('Договор № 7').waitFor({ timeout: 60000 });
      await details().getByRole('button', { name: 'Добавить машину' }).click();
      const car = page.getByRole('dialog', { name: 'Добавить машину' });
      await car.locator('input[name="car_name"]').fill('01 A 123 BC');
      await car.getByRole('button', { name: 'Сохранить' }).click();
      await details().getByText('01 A 123 BC').waitFor({ timeout: 60000 });

      await openTab('Товары');
      await details().getByRole('button', { name: 'Добавить товар' }).click();
      const quota = page.getByRole('dialog', { name: 'Добавить товар' });
      await quota.locator('select[name="product_id"] option', { hasText: 'ДТ' }).waitFor({ state: 'attached', timeout: 60000 });
      await quota.locator('select[name="product_id"]').selectOption({ label: 'ДТ' });
      await quota.locator('input[name="count"]').fill('40');
      await quota.getByRole('button', { name: 'Сохранить' }).click();
      await details().getByRole('tab', { name: 'Товары (1)' }).waitFor({ timeout: 60000 });
    },
  ],
  [
    'a card is bound to the car, a new one made for it, topped up, and a car limit set',
    async () => {
      await openTab('Машины');
      const car = details().getByTestId('contract-car').filter({ hasText: '01 A 123 BC' });
      await car.getByRole('button', { name: '01 A 123 BC' }).click();
      await car.getByText('Нет привязанных карт').waitFor({ timeout: 60000 });
      await car.getByText('Нет лимитов для этой машины').waitFor();

      await car.getByRole('button', { name: 'Привязать карту' }).click();
      const bind = page.getByRole('dialog', { name: 'Привязать карту' });
      await bind.getByTestId('bindable-cards').getByRole('button', { name: 'Карта водителя' }).click();
      await page.getByText('Карта привязана').waitFor({ timeout: 60000 });
      await car.getByTestId('bound-card').filter({ hasText: 'Карта водителя' }).waitFor({ timeout: 60000 });

      await car.getByRole('button', { name: 'Привязать карту' }).click();
      await bind.getByRole('tab', { name: 'Создать карту' }).click();
      await bind.locator('input[name="card_name"]').fill('Запасная карта');
      await bind.locator('input[name="card_hw_id"]').fill('0000ABCD');
      await bind.getByRole('button', { name: 'Создать и привязать' }).click();
      await page.getByText('Карта создана и привязана').waitFor({ timeout: 60000 });
      await car.getByTestId('bound-card').filter({ hasText: 'Запасная карта' }).waitFor({ timeout: 60000 });
      await car.getByText('Карты: 2').waitFor();

      const driver = car.getByTestId('bound-card').filter({ hasText: 'Карта водителя' });
      await driver.getByRole('button', { name: 'Пополнить' }).click();
      const topup = page.getByRole('dialog', { name: 'Пополнение карты' });
      await topup.getByTestId('topup-card-name').getByText('Карта водителя').waitFor();
      await topup.locator('input[name="topup_amount"]').fill('500');
      await topup.locator('input[name="topup_comment"]').fill(' аванс ');
      await topup.getByRole('button', { name: 'Пополнить' }).click();
      await page.getByText('Баланс карты пополнен').waitFor({ timeout: 60000 });
      await driver.getByTestId('card-balance').getByText(/^500 сум$/).waitFor({ timeout: 60000 });

      await car.getByTestId('bound-card').filter({ hasText: 'Запасная карта' }).getByRole('button', { name: 'Отвязать' }).click();
      await page.getByText('Карта отвязана').waitFor({ timeout: 60000 });
      await car.getByText('Карты: 1').waitFor({ timeout: 60000 });

      await car.getByRole('button', { name: 'Добавить лимит' }).click();
      const limit = car.getByTestId('limit-form');
      if ((await limit.locator('select[name="period_type"]').inputValue()) !== 'Month') throw new Error('the period does not start at a month');
      const save = limit.getByRole('button', { name: 'Сохранить' });
      if (!(await save.isDisabled())) throw new Error('a bounded limit saves without its value');
      await limit.locator('select[name="limit_product"]').selectOption({ label: 'ДТ' });
      await limit.locator('input[name="limit_value"]').fill('100');
      await save.click();
      await page.getByText('Лимит сохранён').waitFor({ timeout: 60000 });
      const saved = car.getByTestId('car-limit');
      await saved.getByText(/По объёму \(л\) · За месяц · 100 л/).waitFor({ timeout: 60000 });
      await saved.getByTestId('limit-usage').getByText(/Использовано: 0 л · Остаток: 100 л/).waitFor({ timeout: 60000 });
      await page.screenshot({ path: join(artifacts, 'contracts-car.png') });

      const cars = await data('get_cars');
      const carId = cars.find((c) => c.name === '01 A 123 BC').id;
      const bound = await data('get_cards_by_contract_car_id', { id: carId });
      if (bound.length !== 1 || bound[0].name !== 'Карта водителя' || Number(bound[0].balance) !== 500)
        throw new Error(`cards of the car: ${JSON.stringify(bound)}`);
      const topups = await data('get_card_topups', { id: bound[0].id });
      if (topups.length !== 1 || Number(topups[0].amount) !== 500 || topups[0].comment !== 'аванс')
        throw new Error(`top-ups: ${JSON.stringify(topups)}`);
      const spare = (await data('get_cards')).find((c) => c.name === 'Запасная карта');
      if (!spare || spare.contract_car_id !== null || spare.hw_id !== '0000ABCD' || spare.state !== 'Ready' || Number(spare.balance) !== 0)
        throw new Error(`the new card: ${JSON.stringify(spare)}`);
      const limits = await data('get_limits_by_contract_car_id', { id: carId });
      const l = limits[0];
      if (limits.length !== 1 || l.limit_type !== 'LimitVolume' || l.period_type !== 'Month' || Number(l.limit_value) !== 100 ||
          l.product?.name !== 'ДТ' || l.include_holidays !== true)
        throw new Error(`limits of the car: ${JSON.stringify(limits)}`);
    },
  ],
  [
    'the contract is paid in full and signed',
    async () => {
      await openTab('Оплаты');
      await details().getByTestId('price-in-force').getByText(/1[\s,]?500 сум/).waitFor({ timeout: 60000 });
      await details().getByRole('button', { name: 'Добавить оплату' }).click();
      const types = await details().locator('select[name="payment_type"] option').allTextContents();
      if (types.join('|') !== 'Наличные|Банковская карта') throw new Error(`payment types offered: ${types}`);
      await details().locator('input[name="summ"]').fill('1500.01');
      await details().getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Сумма платежей превысит цену договора').waitFor({ timeout: 60000 });
      await details().locator('input[name="summ"]').fill('1500');
      await details().getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Оплата добавлена').waitFor({ timeout: 60000 });
      await details().getByRole('button', { name: 'Подписать договор' }).click();
      await page.getByText('Договор подписан').waitFor({ timeout: 60000 });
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
      await page.getByText('Договор продлён — создан черновик-преемник').waitFor({ timeout: 60000 });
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
