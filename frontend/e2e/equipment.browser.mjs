// The equipment screens in Chromium against the headless core: a port, a dispenser with two
// nozzles on a Sanki pump simulator (the dorvant-pump-sim program on a pseudo-terminal), the dispenser
// screen listing them, a nozzle's flow bound in its form, a diagnostic read answered by the pump,
// reordering by drag, the filter dialog and bulk delete, the tank form's product picker, the tank
// monitoring board and the users screen.
import { join } from 'node:path';
import { runCases, startPumpSim } from './harness.mjs';
import { startSession } from './session.mjs';

const session = await startSession();
const { page, coreCall, core, artifacts } = session;

/** The pump simulator program (its software version is "V2.07"). */
const pump = await startPumpSim(['--protocol', 'Sanki', '--nozzles', '2']);
const portPath = pump.port;

async function saved(cmd, params) {
  const answer = await coreCall(cmd, { params });
  const data = answer?.reply?.result?.data;
  if (!data?.id) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return data.id;
}

let dispenserId = null;
let portId = null;
const products = {};

/** The rows of the dispenser table, top to bottom, by dispenser name. */
async function dispenserNames() {
  return page.locator('table.kv-table tbody tr td:nth-child(2)').allInnerTexts();
}

async function toast(text) {
  await page.getByText(text).first().waitFor({ timeout: 60000 });
}

const ok = await runCases([
  [
    'a configured dispenser is listed with its port and nozzles',
    async () => {
      await session.logInAdmin();
      portId = await saved('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: portPath, port_speed: 9600 });
      dispenserId = await saved('save_dispenser', {
        id: null,
        name: 'Колонка 1',
        base_address: 1,
        port_id: portId,
        camera_id: null,
        state: 'Active',
        dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null,
        max_single_volume: '999.99',
      });
      for (const address of [1, 2]) await saved('save_nozzle', { id: null, address, dispenser_id: dispenserId });
      await page.goto(core.url('/dispensers/'));
      const row = page.getByRole('row', { name: /Колонка 1/ });
      await row.waitFor({ timeout: 60000 });
      const text = await row.innerText();
      if (!text.includes(portPath) || !/\b2\b/.test(text)) throw new Error(`the row shows ${text}`);
      await row.getByRole('button', { name: 'Управление шлангами' }).click();
      const dialog = page.getByRole('dialog', { name: /Управление шлангами для Колонка 1/ });
      await dialog.waitFor();
      const nozzleRows = await dialog.getByRole('row').count();
      if (nozzleRows < 3) throw new Error(`the nozzle dialog lists ${nozzleRows - 1} nozzles`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden' });
    },
  ],
  [
    "a nozzle's flow bound is set in its form, shown when it opens again, and cleared back to the default",
    async () => {
      const nozzles = await coreCall('get_nozzles', { params: { id: dispenserId } });
      const first = (nozzles?.reply?.result?.data ?? []).find((n) => n.address === 1);
      if (!first?.id) throw new Error(`no nozzle at address 1: ${JSON.stringify(nozzles)}`);
      const bound = async () => (await coreCall('get_nozzle_flow_bound', { nozzleId: first.id }))?.reply?.result?.data;
      await page.goto(core.url('/dispensers/'));
      const nozzlesDialog = page.getByRole('dialog', { name: /Управление шлангами для Колонка 1/ });
      // The nozzle list closed before it opens again. Escape reaches a dialog only while it holds
      // the focus, which the form closing over it may not have given back yet on a busy machine:
      // its own close button closes it whatever holds the focus.
      const closeNozzles = async () => {
        await page.getByRole('dialog', { name: 'Редактировать рукав' }).waitFor({ state: 'hidden' });
        if (await nozzlesDialog.isVisible()) await nozzlesDialog.locator('.p-dialog-header-close').click();
        await nozzlesDialog.waitFor({ state: 'hidden' });
      };
      const openForm = async () => {
        await closeNozzles();
        await page.getByRole('row', { name: /Колонка 1/ }).getByRole('button', { name: 'Управление шлангами' }).click();
        const dialog = nozzlesDialog;
        await dialog.getByRole('row').nth(1).getByRole('button', { name: 'Действия' }).click();
        await page.getByRole('menuitem', { name: 'Редактировать' }).click();
        const form = page.getByRole('dialog', { name: 'Редактировать рукав' });
        await form.waitFor();
        return form;
      };
      // At each width of a till's monitor the field, its hint and the form's buttons lie inside the window.
      for (const size of [{ width: 1024, height: 768 }, { width: 1920, height: 1080 }, { width: 1280, height: 800 }]) {
        await page.setViewportSize(size);
        const shown = await openForm();
        for (const part of [
          shown.locator('input[name="flow_bound"]'),
          shown.getByText('Пусто — по умолчанию', { exact: false }),
          shown.getByRole('button', { name: 'Сохранить' }),
        ]) {
          const box = await part.boundingBox();
          if (!box || box.x < 0 || box.y < 0 || box.x + box.width > size.width || box.y + box.height > size.height)
            throw new Error(`at ${size.width} px a part of the nozzle form lies at ${JSON.stringify(box)}`);
        }
        await page.screenshot({ path: join(artifacts, `equipment-nozzle-form-${size.width}.png`) });
        await page.keyboard.press('Escape');
        await shown.waitFor({ state: 'hidden' });
        await closeNozzles();
      }
      let form = await openForm();
      const field = form.locator('input[name="flow_bound"]');
      if ((await field.inputValue()) !== '' || (await field.getAttribute('placeholder')) !== '300')
        throw new Error(`a nozzle with no bound of its own shows "${await field.inputValue()}" over "${await field.getAttribute('placeholder')}"`);
      // Out of range: refused in the form, which cannot be saved so, and nothing sent.
      await field.fill('0');
      await form.getByText('Предел расхода — целое число литров в минуту от 1 до 1000').waitFor();
      await form.locator('button[type="submit"][disabled]').waitFor();
      if ((await bound())?.litres_per_minute !== null) throw new Error(`a refused bound was kept: ${JSON.stringify(await bound())}`);
      await field.fill('60');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Предел расхода рукава сохранён: 60 л/мин');
      const kept = await bound();
      if (kept?.litres_per_minute !== 60 || kept?.in_effect !== 60) throw new Error(`the core keeps ${JSON.stringify(kept)}`);
      await page.keyboard.press('Escape');
      form = await openForm();
      const again = form.locator('input[name="flow_bound"]');
      if ((await again.inputValue()) !== '60') throw new Error(`the form opens again with "${await again.inputValue()}"`);
      await again.fill('');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Предел расхода рукава сохранён: 300 л/мин');
      const cleared = await bound();
      if (cleared?.litres_per_minute !== null || cleared?.in_effect !== 300) throw new Error(`after clearing the core keeps ${JSON.stringify(cleared)}`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'the software version read shows the pump simulator answer',
    async () => {
      // The port is polled once the reload after the configuration burst has run: the home
      // screen's card says so when the pump has answered.
      await page.goto(core.url('/'));
      await page.getByTestId('pump-Колонка 1').getByTestId('pump-status').getByText('Ожидание').waitFor({ timeout: 60000 });
      await page.goto(core.url('/dispensers/'));
      await page.getByRole('row', { name: /Колонка 1/ }).getByRole('button', { name: 'Диагностика' }).click();
      const dialog = page.getByRole('dialog', { name: /Диагностика — Колонка 1/ });
      await dialog.waitFor();
      const row = dialog.getByTestId('diagnostics-software_version');
      const answer = dialog.getByTestId('answer-software_version');
      await row.getByRole('button', { name: 'Запросить' }).click();
      await answer.filter({ hasText: 'V2.07' }).waitFor({ timeout: 60000 });
      await page.screenshot({ path: join(artifacts, 'equipment-diagnostics.png') });
      await page.keyboard.press('Escape');
    },
  ],
  [
    'dragging a dispenser by its handle reorders the list, and the order outlives a reload',
    async () => {
      await saved('save_dispenser', {
        id: null, name: 'Колонка 2', base_address: 2, port_id: portId, camera_id: null, state: 'Blocked',
        dispenser_type: 'FuelLiquid', csms_charge_point_id: null, max_single_volume: null,
      });
      await page.goto(core.url('/dispensers/'));
      await page.getByRole('row', { name: /Колонка 2/ }).waitFor({ timeout: 60000 });
      await page.getByTestId('order-switch').locator('input').check();
      await page.getByText('Нажмите и перетащите значок захвата').waitFor();
      const names = async () => (await dispenserNames()).map((n) => n.trim());
      if ((await names()).join('|') !== 'Колонка 1|Колонка 2') throw new Error(`start order ${await names()}`);
      const handle = page.getByRole('row', { name: /Колонка 2/ }).getByTestId('drag-handle');
      const target = page.getByRole('row', { name: /Колонка 1/ }).getByTestId('drag-handle');
      const from = await handle.boundingBox();
      const to = await target.boundingBox();
      // Two pixels is not yet a move: releasing there changes nothing.
      const list = page.getByTestId('dispenser-page');
      await page.mouse.move(from.x + 5, from.y + 5);
      await page.mouse.down();
      await list.and(page.locator('[data-drag="pressed"]')).waitFor({ timeout: 60000 });
      await page.mouse.move(from.x + 7, from.y + 5);
      await page.getByTestId('drag-label').filter({ hasText: 'Click & Drag: Колонка 2' }).waitFor();
      await page.mouse.up();
      await list.and(page.locator('[data-drag="none"]')).waitFor({ timeout: 60000 });
      if ((await names()).join('|') !== 'Колонка 1|Колонка 2') throw new Error(`a 2 px drag moved: ${await names()}`);
      await page.mouse.move(from.x + 5, from.y + 5);
      await page.mouse.down();
      await list.and(page.locator('[data-drag="pressed"]')).waitFor({ timeout: 60000 });
      await page.mouse.move(from.x + 5, from.y - 10, { steps: 3 });
      await page.mouse.move(to.x + 5, to.y + 5, { steps: 5 });
      await list.and(page.locator('[data-drag="moving"][data-drag-over="0"]')).waitFor({ timeout: 60000 });
      await page.mouse.up();
      await toast('Порядок успешно обновлен');
      if ((await names()).join('|') !== 'Колонка 2|Колонка 1') throw new Error(`after the drag ${await names()}`);
      await page.reload();
      await page.getByRole('row', { name: /Колонка 1/ }).waitFor({ timeout: 60000 });
      const after = (await page.locator('table.kv-table tbody tr td:nth-child(2)').allInnerTexts()).map((n) => n.trim());
      if (after.join('|') !== 'Колонка 2|Колонка 1') throw new Error(`after the reload ${after}`);
    },
  ],
  [
    'the filter dialog narrows the dispensers and bulk delete removes the chosen ones',
    async () => {
      const header = page.locator('.kv-page-header');
      await header.getByRole('button', { name: 'Фильтры', exact: true }).click();
      const filters = page.getByRole('dialog', { name: 'Фильтры' });
      await filters.locator('select').first().selectOption('Blocked');
      await filters.getByRole('button', { name: 'Применить' }).click();
      await page.getByRole('row', { name: /Колонка 1/ }).waitFor({ state: 'detached' });
      await page.getByRole('row', { name: /Колонка 2/ }).waitFor();
      await header.getByRole('button', { name: 'Сбросить фильтры' }).click();
      await page.getByRole('row', { name: /Колонка 1/ }).waitFor();
      await page.getByRole('row', { name: /Колонка 2/ }).getByRole('checkbox').check();
      await header.getByRole('button', { name: 'Удалить (1)' }).click();
      const confirm = page.getByRole('alertdialog', { name: 'Подтвердите массовое удаление' });
      await confirm.getByRole('button', { name: 'Удалить (1)' }).click();
      await page.getByRole('row', { name: /Колонка 2/ }).waitFor({ state: 'detached', timeout: 60000 });
      await page.getByRole('row', { name: /Колонка 1/ }).waitFor();
      await toast('Данные удалены');
    },
  ],
  [
    'the tank form offers fuels and electricity by kind and hides the sensor fields of a virtual source',
    async () => {
      const made = async (cmd, params) => {
        const answer = await coreCall(cmd, { params });
        const data = answer?.reply?.result?.data ?? answer?.reply;
        if (!data?.id) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
        return data;
      };
      const unit = await made('save_unit', { id: null, name: 'Литр', short_name: 'л' });
      const group = await made('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Топливо', parent_id: null, discount_ids: [] });
      const product = (name, short_name, product_type, article) =>
        made('save_product', {
          id: null, name, short_name, product_type, unit_id: unit.id, bar_code: `4780${article}`, article, group_id: group.id,
          discount_ids: [], tax_ids: [], image_paths: [],
        });
      products.diesel = await product('Дизельное топливо', 'ДТ', 'FuelLiquid', '101');
      products.power = await product('Сетевая электроэнергия', 'Сеть', 'Electricity', '102');
      await product('Лимонад', 'Лим', 'Product', '103');
      await page.goto(core.url('/tanks/'));
      await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить резервуар' }).click();
      const form = page.getByRole('dialog', { name: 'Добавить резервуар' });
      const picker = form.getByTestId('tank-product-picker');
      await picker.getByRole('group', { name: 'Жидкое топливо' }).getByRole('option', { name: /Дизельное топливо/ }).waitFor();
      await picker.getByRole('group', { name: 'Электроэнергия' }).waitFor();
      if (await picker.getByRole('option', { name: /Лимонад/ }).count()) throw new Error('a non-fuel product is offered');
      await picker.getByPlaceholder('Поиск топлива...').fill('дт');
      await picker.getByRole('option', { name: /Дизельное топливо/ }).click();
      if ((await form.locator('input[name="name"]').inputValue()) !== 'ДТ') throw new Error('the short name did not become the name');
      await form.locator('input[name="volume_max"]').fill('10000');
      await picker.getByPlaceholder('Поиск топлива...').fill('');
      await picker.getByRole('option', { name: /Сетевая электроэнергия/ }).click();
      await form.getByTestId('virtual-source-banner').getByText('Виртуальный источник энергии').waitFor();
      if (await form.locator('input[name="volume_max"]').count()) throw new Error('the capacity is still shown');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные сохранены');
      const row = page.getByRole('row', { name: /ДТ/ });
      await row.waitFor();
      const text = await row.innerText();
      if (!text.includes('⚡') || !text.includes('Сетевая электроэнергия') || !text.includes('∞')) throw new Error(`the row shows ${text}`);
    },
  ],
  [
    'tank monitoring shows the tanks with their levels',
    async () => {
      await saved('save_tank', {
        id: null,
        name: 'Резервуар АИ-92',
        protocol: null,
        address: 200,
        server_address: null,
        server_port: null,
        port_name: null,
        port_speed: null,
        product_id: products.diesel?.id ?? 'no-product',
        balance: '4500',
        volume_max: '20000',
      });
      await page.goto(core.url('/tank_monitoring/'));
      const card = page.getByTestId('tank-card').filter({ hasText: 'Резервуар АИ-92' });
      await card.waitFor({ timeout: 60000 });
      const text = await card.innerText();
      if (!text.includes('23%') || !text.includes('ID 200')) throw new Error(`the card shows ${text}`);
      if (products.diesel && !text.includes('Дизельное топливо')) throw new Error(`the card lacks its product: ${text}`);
      await page.screenshot({ path: join(artifacts, 'equipment-tanks.png') });
    },
  ],
  [
    'the users screen adds a user, filters by role, changes the password and deletes the user',
    async () => {
      await page.goto(core.url('/user/'));
      await page.getByRole('row', { name: /admin/ }).first().waitFor({ timeout: 60000 });
      const header = page.locator('.kv-page-header');
      await header.getByRole('button', { name: 'Добавить пользователя' }).click();
      const form = page.getByRole('dialog', { name: 'Добавить пользователя' });
      await form.locator('input[name="full_name"]').fill('А');
      await form.locator('input[name="full_name"]').fill('');
      await form.getByText('Full name is required').waitFor();
      await form.locator('input[name="full_name"]').fill('Алишер Каримов');
      await form.locator('input[name="username"]').fill('alisher');
      await form.locator('input[name="password"]').fill('first-secret');
      await form.getByText('Оператор').click();
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Пользователь успешно создан');
      const row = page.getByRole('row', { name: /Алишер Каримов/ });
      await row.getByText('Оператор').waitFor();

      await header.getByRole('button', { name: 'Фильтры', exact: true }).click();
      const filters = page.getByRole('dialog', { name: 'Фильтры' });
      await filters.getByText('Администратор').first().click();
      await filters.getByRole('button', { name: 'Применить' }).click();
      await row.waitFor({ state: 'detached' });
      await header.getByRole('button', { name: 'Фильтры', exact: true }).click();
      await filters.getByText('Оператор').first().click();
      await filters.getByRole('button', { name: 'Применить' }).click();
      await row.waitFor();
      await header.getByRole('button', { name: 'Сбросить фильтры' }).click();

      await row.getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Изменить пароль' }).click();
      const password = page.getByRole('dialog', { name: 'Изменить пароль' });
      await password.getByPlaceholder('Введите новый пароль').fill('second-secret');
      await password.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Пароль успешно изменен');
      const login = await coreCall('login', { params: { username: 'alisher', password: 'second-secret' } });
      const user = login?.reply?.result?.data ?? login?.reply;
      if (user?.username !== 'alisher') throw new Error(`the new password does not log in: ${JSON.stringify(login)}`);
      await session.logInAdmin();
      await page.goto(core.url('/user/'));
      await row.waitFor({ timeout: 60000 });

      await row.getByRole('button', { name: 'Действия' }).click();
      await page.getByRole('menuitem', { name: 'Удалить' }).click();
      const confirm = page.getByRole('alertdialog', { name: 'Подтвердите удаление' });
      await confirm.getByText('Вы действительно хотите удалить пользователя "Алишер Каримов"?').waitFor();
      await confirm.getByRole('button', { name: 'Удалить' }).click();
      await toast('Пользователь успешно удален');
      await row.waitFor({ state: 'detached' });
    },
  ],
]);

await pump.stop();
await session.close();
if (session.consoleErrors.length) console.log(`page errors: ${session.consoleErrors.join(' | ')}`);
process.exit(ok && session.consoleErrors.length === 0 ? 0 : 1);
