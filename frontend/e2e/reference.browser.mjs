// Browser run of the catalogue reference screens: an Administrator creates a unit, a tax and a
// group through the screens and finds them listed; a Seller cannot reach these screens.
import { join } from 'node:path';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const { core, page, artifacts, consoleErrors, logIn, logInAdmin, coreCall, close } = await startSession();

async function openScreen(path, testId) {
  await page.goto(core.url(path));
  await page.getByTestId(testId).waitFor({ timeout: 60000 });
}

async function save() {
  const dialog = page.locator('.kv-form-dialog');
  await dialog.getByRole('button', { name: 'Сохранить' }).click();
  await dialog.waitFor({ state: 'hidden', timeout: 60000 });
}

async function listed(testId, text) {
  await page.getByTestId(testId).locator('table.kv-table').getByText(text, { exact: true }).first().waitFor({ timeout: 60000 });
}

const ok = await runCases([
  [
    'an Administrator creates a unit and sees it listed',
    async () => {
      await logInAdmin();
      await openScreen('/units/', 'unit-screen');
      await page.locator('.kv-add').click();
      const dialog = page.locator('.kv-form-dialog');
      await dialog.getByText('Добавить единицу').waitFor();
      await dialog.getByPlaceholder('Название единицы измерения').fill('Килограмм брутто');
      const short = dialog.getByPlaceholder('кг');
      await short.fill('кгбрутто-длинное');
      if ((await short.inputValue()).length !== 10) throw new Error('the short name took more than 10 characters');
      await short.fill('кгб');
      await save();
      await listed('unit-screen', 'Килограмм брутто');
      await page.getByText('Данные созданы').first().waitFor({ timeout: 60000 });
      const units = await coreCall('get_units', {});
      if (!JSON.stringify(units).includes('Килограмм брутто')) throw new Error('the core has no such unit');
      await page.screenshot({ path: join(artifacts, 'reference-units.png') });
    },
  ],
  [
    'an Administrator creates a tax and sees it listed with its rate',
    async () => {
      await openScreen('/taxes/', 'tax-screen');
      await page.locator('.kv-add').click();
      const dialog = page.locator('.kv-form-dialog');
      await dialog.getByPlaceholder('Название налога').fill('Налог на добавленную стоимость');
      await dialog.getByPlaceholder('НДС').fill('НДС');
      await dialog.getByPlaceholder('12.00').fill('12.5');
      await save();
      await listed('tax-screen', 'Налог на добавленную стоимость');
      await page.getByTestId('tax-screen').getByText('12.5%').first().waitFor();
      await page.screenshot({ path: join(artifacts, 'reference-taxes.png') });
    },
  ],
  [
    'an Administrator creates a group and sees it listed',
    async () => {
      await openScreen('/groups/', 'group-screen');
      await page.locator('.kv-add').click();
      const dialog = page.locator('.kv-form-dialog');
      await dialog.getByLabel('Название').fill('Моторные масла');
      await dialog.getByLabel('Тип').selectOption('Product');
      await save();
      await listed('group-screen', 'Моторные масла');
      await page.screenshot({ path: join(artifacts, 'reference-groups.png') });
    },
  ],
  [
    'a Seller cannot reach the reference screens',
    async () => {
      const created = await coreCall('create_user', {
        params: { full_name: 'Продавец', username: 'seller-ref', phone_number: '', password: 'seller-pass-2', roles: ['Seller'] },
      });
      if (!created?.reply || created.reply.error) throw new Error(`create_user failed: ${JSON.stringify(created)}`);
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await logIn('seller-ref', 'seller-pass-2');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      for (const path of ['/taxes/', '/groups/', '/units/', '/marks/']) {
        await page.goto(core.url(path));
        await page.getByText('Доступ запрещён').waitFor({ timeout: 60000 });
        if (!page.url().includes('/access-denied/')) throw new Error(`${path} landed on ${page.url()}`);
      }
    },
  ],
  [
    'no script error was raised by the pages',
    async () => {
      if (consoleErrors.length) throw new Error(consoleErrors.join('\n'));
    },
  ],
]);

await close();
process.exit(ok ? 0 : 1);
