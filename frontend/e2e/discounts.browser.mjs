// The discount screen in Chromium against the real core: create a rule through the form, edit
// it, link it to a group, delete it through the confirmation, restore it, and keep a Seller out.
import { join } from 'node:path';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, core, artifacts, coreCall } = s;

const row = (name) => page.locator('tr', { hasText: name });

async function openDiscounts() {
  await page.goto(core.url('/discounts/'));
  await page.getByRole('heading', { name: 'Скидки' }).waitFor({ timeout: 60000 });
}

async function discountsInCore() {
  const answer = await coreCall('get_discounts', {});
  const data = answer?.reply?.result?.data;
  if (!Array.isArray(data)) throw new Error(`get_discounts: ${JSON.stringify(answer)}`);
  return data;
}

const ok = await runCases([
  [
    'an administrator creates a rule through the form',
    async () => {
      await s.logInAdmin();
      await openDiscounts();
      await page.getByRole('button', { name: 'Добавить' }).click();
      const dialog = page.getByRole('dialog', { name: 'Добавить скидку' });
      await dialog.waitFor();
      // Saving an empty rule shows the form's own messages.
      await dialog.getByRole('button', { name: 'Сохранить' }).click();
      await dialog.getByText('Введите название скидки').waitFor();
      await dialog.getByText('Размер скидки должен быть больше нуля').waitFor();
      await dialog.locator('input[name="name"]').fill('Топливо 5');
      await dialog.locator('input[name="value"]').fill('5');
      await dialog.getByLabel('Если в позиции от').check();
      await dialog.locator('input[name="bound"]').fill('20');
      await dialog.getByLabel('С колонки').uncheck(); // the rule works at the till only
      await dialog.getByTestId('rule-summary').getByText('5 % от суммы позиции, если в позиции от 20 ед..').waitFor();
      await dialog.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Данные созданы').waitFor({ timeout: 60000 });
      await row('Топливо 5').getByText('от 20 ед.').waitFor();
      const [saved] = (await discountsInCore()).filter((d) => d.name === 'Топливо 5');
      if (!saved || saved.discount_bound_type !== 'Volume' || JSON.stringify(saved.order_types) !== '["Sale"]')
        throw new Error(`stored: ${JSON.stringify(saved)}`);
      await page.screenshot({ path: join(artifacts, 'discounts-created.png') });
    },
  ],
  [
    'the rule is edited and linked to a group',
    async () => {
      await row('Топливо 5').getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Редактировать' }).click();
      const dialog = page.getByRole('dialog', { name: 'Редактировать скидку' });
      await dialog.locator('input[name="value"]').fill('7');
      await dialog.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Данные обновлены').waitFor({ timeout: 60000 });
      await row('Топливо 5').getByText('7 %').waitFor();
      // The group link as the group chooser sends it.
      const [stored] = (await discountsInCore()).filter((d) => d.name === 'Топливо 5');
      const linked = await coreCall('save_discount', {
        params: { ...stored, targets: undefined, group_ids: ['group-fuel'] },
      });
      if (linked?.reply?.error) throw new Error(JSON.stringify(linked));
      await openDiscounts();
      await row('Топливо 5').getByText('1 группа').waitFor({ timeout: 60000 });
    },
  ],
  [
    'the rule is deleted after confirmation and restored',
    async () => {
      await row('Топливо 5').getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Удалить' }).click();
      const confirm = page.getByRole('alertdialog');
      await confirm.getByText('Вы действительно хотите удалить скидку "Топливо 5"?').waitFor();
      await confirm.getByRole('button', { name: 'Удалить' }).click();
      await page.getByText('Данные удалены').waitFor({ timeout: 60000 });
      await row('Топливо 5').waitFor({ state: 'detached' });
      const all = await coreCall('get_all_discounts', {});
      const gone = all.reply.result.data.find((d) => d.name === 'Топливо 5');
      if (!gone?.deleted_at) throw new Error(`not soft-deleted: ${JSON.stringify(gone)}`);
      const restored = await coreCall('restore_discount', { params: { id: gone.id } });
      if (restored?.reply?.result?.data?.deleted_at !== null) throw new Error(JSON.stringify(restored));
      await openDiscounts();
      await row('Топливо 5').getByText('1 группа').waitFor({ timeout: 60000 });
    },
  ],
  [
    'a Seller is kept out of the discount screen',
    async () => {
      const created = await coreCall('create_user', {
        params: { full_name: 'Продавец Скидок', username: 'seller2', phone_number: '', password: 'seller-pass-2', roles: ['Seller'] },
      });
      if (!created?.reply || created.reply.error) throw new Error(JSON.stringify(created));
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await s.logIn('seller2', 'seller-pass-2');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.goto(core.url('/discounts/'));
      await page.getByText('Доступ запрещён').waitFor({ timeout: 60000 });
      const saved = await coreCall('save_discount', {
        params: { name: 'x', discount_type: 'Price', discount_bound_type: 'Money', discount_unit_type: 'Percent', bound: 0, value: 1, order_type: 'Sale' },
      });
      if (saved?.reply?.error?.message !== 'not_authorized') throw new Error(JSON.stringify(saved));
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
