// The client and card screens in Chromium against the headless core: a client created in its
// form, a card added in the client's cards dialog and topped up, and the card found by its
// hardware id in the identification sheet, typed in by a simulated keyboard-wedge card reader.
// The client's password must never reach the page or the core's output.
import { join } from 'node:path';
import { runCases, wedgeType } from './harness.mjs';
import { startSession } from './session.mjs';

const session = await startSession();
const { page, coreCall, core, artifacts } = session;
const PASSWORD = 'Kl1ent-Secret-77';
const HW_ID = '000000FF';
let clientId = null;

const ok = await runCases([
  [
    'a client is created in its form and listed without its password',
    async () => {
      await session.logInAdmin();
      await page.goto(core.url('/clients/'));
      await page.getByRole('button', { name: 'Добавить клиента' }).first().click();
      const form = page.getByRole('dialog', { name: 'Добавить клиента' });
      await form.waitFor();
      await form.locator('input[name="client_name"]').fill('ООО Ромашка');
      await form.locator('input[name="client_name_short"]').fill('Ромашка');
      await form.locator('input[name="client_login"]').fill('romashka');
      await form.locator('input[name="client_password"]').fill(PASSWORD);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await form.waitFor({ state: 'hidden' });
      const row = page.getByRole('row', { name: /ООО Ромашка/ });
      await row.waitFor({ timeout: 60000 });
      const listed = await coreCall('get_clients', {
        params: { first: 0, rows: 10, page: 1, sort_field: 'Name', sort_order: 'Asc', filters: {} },
      });
      const items = listed?.reply?.result?.data?.items ?? [];
      clientId = items.find((c) => c.login === 'romashka')?.id;
      if (!clientId) throw new Error(`the client is not listed: ${JSON.stringify(listed)}`);
      if (JSON.stringify(listed).includes(PASSWORD)) throw new Error('the list carries the password');
    },
  ],
  [
    'the client gets a card in its cards dialog and the card is topped up',
    async () => {
      const row = page.getByRole('row', { name: /ООО Ромашка/ });
      await row.getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Карты' }).click();
      const dialog = page.getByRole('dialog', { name: /Управление картами — ООО Ромашка/ });
      await dialog.waitFor();
      await dialog.getByText('У клиента нет карт').waitFor();
      await dialog.getByRole('button', { name: 'Добавить карту' }).first().click();
      const form = page.getByRole('dialog', { name: 'Добавить карту' });
      await form.waitFor();
      await form.locator('input[name="card_name"]').fill('Карта водителя');
      await form.locator('input[name="card_hw_id"]').fill(HW_ID);
      await form.getByRole('button', { name: 'Создать' }).click();
      await form.waitFor({ state: 'hidden' });
      const card = dialog.getByTestId('client-card').filter({ hasText: 'Карта водителя' });
      await card.waitFor({ timeout: 60000 });
      await card.getByRole('button', { name: 'Пополнить' }).click();
      const topup = page.getByRole('dialog', { name: /Пополнение карты — Карта водителя/ });
      await topup.locator('input[name="topup_amount"]').fill('150.25');
      await topup.locator('input[name="topup_comment"]').fill('наличные');
      await topup.getByRole('button', { name: 'Пополнить' }).click();
      await topup.waitFor({ state: 'hidden' });
      const cards = await coreCall('get_cards_by_client_id', { params: { id: clientId } });
      const stored = cards?.reply?.result?.data?.[0];
      if (stored?.balance !== '150.25') throw new Error(`the card holds ${JSON.stringify(stored)}`);
      const history = await coreCall('get_card_topups', { params: { id: stored.id } });
      const topups = history?.reply?.result?.data ?? [];
      if (topups.length !== 1 || topups[0].comment !== 'наличные') throw new Error(`top-ups: ${JSON.stringify(topups)}`);
      await page.screenshot({ path: join(artifacts, 'clients-cards.png') });
      await dialog.getByRole('button', { name: 'Закрыть' }).click();
    },
  ],
  [
    'the identification sheet finds the card typed in by a card reader',
    async () => {
      await page.goto(core.url('/cards/'));
      await page.getByRole('row', { name: /Карта водителя/ }).waitFor({ timeout: 60000 });
      await page.getByRole('button', { name: 'Идентификация карты' }).click();
      const sheet = page.getByRole('dialog', { name: 'Идентификация карты' });
      await sheet.getByTestId('card-ident-waiting').waitFor();
      // The reader types into the page, not into a field, in one burst ending with Enter.
      await wedgeType(page, HW_ID);
      const found = sheet.getByTestId('card-ident-card');
      await found.waitFor({ timeout: 60000 });
      const text = await found.innerText();
      if (!text.includes('ООО Ромашка') || !text.includes('Карта водителя') || !text.includes(HW_ID))
        throw new Error(`the sheet shows ${text}`);
      await page.screenshot({ path: join(artifacts, 'clients-identification.png') });
      await sheet.getByRole('button', { name: 'Отмена' }).click();
      // An unknown card: the sheet names the failure in words.
      await page.getByRole('button', { name: 'Идентификация карты' }).click();
      await sheet.getByTestId('card-ident-waiting').waitFor();
      // As above: the keys go to the page, not to a button of the sheet that Enter would press.
      await wedgeType(page, 'DEADBEEF');
      await sheet.getByTestId('card-ident-error').getByText('Карта не зарегистрирована').waitFor({ timeout: 60000 });
      await sheet.getByRole('button', { name: 'Закрыть' }).click();
    },
  ],
  [
    "the client's password is nowhere on the page or in the core's output",
    async () => {
      await page.goto(core.url('/clients/'));
      await page.getByRole('row', { name: /ООО Ромашка/ }).waitFor({ timeout: 60000 });
      const html = await page.content();
      const one = await coreCall('get_client_by_id', { params: { id: clientId, include_nested: true } });
      const leaks = [
        ['page', html],
        ['reply', JSON.stringify(one)],
        ['core output', core.stderr.join('\n')],
      ].filter(([, text]) => text.includes(PASSWORD));
      if (leaks.length) throw new Error(`the password shows in: ${leaks.map(([w]) => w).join(', ')}`);
    },
  ],
]);

await session.close();
if (session.consoleErrors.length) console.log(`page errors: ${session.consoleErrors.join(' | ')}`);
process.exit(ok && session.consoleErrors.length === 0 ? 0 : 1);
