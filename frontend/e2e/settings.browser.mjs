// Browser run of the settings screen's local tabs against the real core, with a CUPS scheduler of
// its own whose queues capture every printed job: the tabs and their defaults, the general tab's
// theme, transparency, language and application mode (the warehouse menu), the printing tab's
// printers, paper and print-on-close (a closed order prints at once on the chosen paper, with the
// template saved on the device tab), the monitor columns reordered by drag and kept over a reload,
// and a cashier who reaches none of it.
import { join } from 'node:path';
import { runCases, startCupsScheduler } from './harness.mjs';
import { startSession } from './session.mjs';

const cups = await startCupsScheduler();
if (!cups.server) {
  console.error(`settings browser run: no CUPS scheduler: ${cups.why}`);
  process.exit(1);
}
cups.queue('Receipts', { makeDefault: true });
cups.queue('Kitchen');
// The core prints through this scheduler.
process.env.CUPS_SERVER = cups.server;

const { core, page, artifacts, consoleErrors, logInAdmin, logIn, coreCall, close } = await startSession();

/** A command's envelope data. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const expect = (ok, message) => {
  if (!ok) throw new Error(message);
};
const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });
const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('settings-storage') ?? '{}')?.state?.data ?? {});
const checked = (group) => page.getByTestId(group).locator('[aria-checked="true"]');

async function openTab(tab, testId) {
  await page.goto(core.url(`/settings/?tab=${tab}`));
  await page.getByTestId(testId).waitFor({ timeout: 60000 });
}

/** Waits until the checked option of a choice reads `label`. */
async function isChecked(group, label) {
  await checked(group).filter({ hasText: label }).waitFor({ timeout: 60000 });
}

const CUT = Buffer.from([0x1d, 0x56, 0x00]);
const TEMPLATE_58 = 'ЧЕК-58 {{company_name}}\n{{items}}\nИТОГО {{total}}';
const TEMPLATE_80 = 'ЧЕК-80 {{company_name}}\n{{items}}\nИТОГО {{total}}';
const COMPANY = 'ООО Тест-Заправка';
const SODA = { name: 'Газировка', code: '4780000000996', price: 7000 };

/** Sells the soda for cash from the active-orders sheet and closes the order. */
async function sellAndClose() {
  await page.goto(core.url('/orders/'));
  await page.getByRole('button', { name: 'Активные заказы' }).click();
  const sheet = page.locator('.kv-orders-sheet');
  await sheet.waitFor({ timeout: 60000 });
  await sheet.getByRole('button', { name: 'Продажа', exact: true }).click();
  await sheet.getByText('Товаров нет').waitFor({ timeout: 60000 });
  await sheet.getByRole('button', { name: 'Выберите продукт или услугу' }).click();
  await sheet.getByPlaceholder('Поиск продукта').fill('Газир');
  await sheet.getByRole('option', { name: /Газировка/ }).click();
  await sheet.getByRole('button', { name: 'Добавить', exact: true }).click();
  await sheet.getByTestId('order-line').filter({ hasText: SODA.name }).waitFor({ timeout: 60000 });
  await sheet.getByRole('button', { name: 'Добавить платеж и закрыть' }).click();
  await visible(page.getByRole('button', { name: 'Завершить заказ' })).click();
  await toast('Заказ успешно закрыт');
  await page.keyboard.press('Escape');
}

const ok = await runCases([
  [
    'the screen opens on the general tab; the tabs stand in their order; an unknown tab shows the general one',
    async () => {
      await logInAdmin();
      await page.goto(core.url('/settings/'));
      await page.getByTestId('settings-general').waitFor({ timeout: 60000 });
      const names = (await page.getByRole('tab').allInnerTexts()).map((n) => n.trim());
      expect(
        JSON.stringify(names) ===
          JSON.stringify(['Общие', 'Печать', 'Мониторинг колонок', 'Чек и компания', 'Синхронизация', 'EV Зарядка', 'Интеграция']),
        `the tabs read ${JSON.stringify(names)}`,
      );
      await page.getByTestId('settings-tab-printing').click();
      await page.getByTestId('settings-printing').waitFor({ timeout: 60000 });
      expect(new URL(page.url()).searchParams.get('tab') === 'printing', `choosing a tab left ${page.url()}`);
      await page.goto(core.url('/settings/?tab=bogus'));
      await page.getByTestId('settings-general').waitFor({ timeout: 60000 });
      expect(new URL(page.url()).searchParams.get('tab') === 'bogus', `the unknown tab was rewritten: ${page.url()}`);
      await page.getByRole('tab', { name: 'Общие', selected: true }).waitFor({ timeout: 60000 });
    },
  ],
  [
    'general: the defaults, and theme and transparency apply at once and stay over a reload',
    async () => {
      await openTab('general', 'settings-general');
      await isChecked('settings-language', 'Русский');
      await isChecked('settings-theme', 'Темная');
      await isChecked('settings-app-mode', 'Топливо');
      await page.getByTestId('settings-transparency-value').getByText('42%').waitFor({ timeout: 60000 });

      await page.getByTestId('settings-theme').getByRole('radio', { name: 'Светлая' }).click();
      await page.waitForFunction(() => document.documentElement.classList.contains('light'), null, { timeout: 60000 });
      await page.getByTestId('settings-transparency').fill('10');
      await page.getByTestId('settings-transparency-value').getByText('10%').waitFor({ timeout: 60000 });
      const applied = await page.evaluate(() => document.documentElement.style.getPropertyValue('--kv-transparency'));
      expect(applied === '10%', `the page's transparency is "${applied}"`);
      expect((await stored()).theme === 'light', 'the theme was not kept in the settings');
      await page.screenshot({ path: join(artifacts, 'settings-general-light.png') });

      await page.reload();
      await page.getByTestId('settings-general').waitFor({ timeout: 60000 });
      await isChecked('settings-theme', 'Светлая');
      await page.getByTestId('settings-transparency-value').getByText('10%').waitFor({ timeout: 60000 });
      expect(await page.evaluate(() => document.documentElement.classList.contains('light')), 'the light theme was lost on reload');

      // Stored values out of range are shown and applied clamped.
      for (const [raw, shown] of [['95', '80%'], ['abc', '42%'], ['-5', '0%']]) {
        await page.evaluate((v) => localStorage.setItem('drvt.transparency', v), raw);
        await page.reload();
        await page.getByTestId('settings-transparency-value').getByText(shown).waitFor({ timeout: 60000 });
        const css = await page.evaluate(() => document.documentElement.style.getPropertyValue('--kv-transparency'));
        expect(css === shown, `stored "${raw}" applied as "${css}"`);
      }
      await page.getByTestId('settings-theme').getByRole('radio', { name: 'Темная' }).click();
      await page.waitForFunction(() => document.documentElement.classList.contains('dark'), null, { timeout: 60000 });
    },
  ],
  [
    'general: the language switches the texts and is kept',
    async () => {
      await openTab('general', 'settings-general');
      await page.getByTestId('settings-language').getByRole('radio', { name: "O'zbekcha" }).click();
      await page.getByTestId('settings-tab-general').getByText('Umumiy').waitFor({ timeout: 60000 });
      expect((await stored()).lang === 'uz', 'the language was not kept');
      await page.getByTestId('settings-language').getByRole('radio', { name: 'Русский' }).click();
      await page.getByTestId('settings-tab-general').getByText('Общие').waitFor({ timeout: 60000 });
      expect((await stored()).lang === 'ru', 'the language was not kept');
    },
  ],
  [
    'general: the warehouse mode moves to the warehouse with its own menu; the fuel mode brings the fuel menu back',
    async () => {
      await openTab('general', 'settings-general');
      await page.getByTestId('settings-app-mode').getByRole('radio', { name: 'Склад' }).click();
      await page.waitForURL(/\/warehouse\//, { timeout: 60000 });
      const sidebar = page.getByTestId('sidebar');
      await sidebar.getByText('Документы склада').waitFor({ timeout: 60000 });
      expect((await sidebar.locator('a[href="/shift/"]').count()) === 0, 'the warehouse menu lists the shifts');
      expect((await stored()).appMode === 'warehouse', 'the mode was not kept');
      await page.screenshot({ path: join(artifacts, 'settings-warehouse-mode.png') });

      await page.reload();
      await sidebar.getByText('Документы склада').waitFor({ timeout: 60000 });
      await openTab('general', 'settings-general');
      await isChecked('settings-app-mode', 'Склад');
      await page.getByTestId('settings-app-mode').getByRole('radio', { name: 'Топливо' }).click();
      await sidebar.locator('a[href="/shift/"]').waitFor({ timeout: 60000 });
      expect(new URL(page.url()).pathname === '/settings/', `choosing the fuel mode on the settings left for ${page.url()}`);
    },
  ],
  [
    'printing: the defaults, the printers of this computer, and every choice kept over a reload',
    async () => {
      await openTab('printing', 'settings-printing');
      const orderPrinter = page.getByTestId('settings-order-printer');
      await orderPrinter.locator('option', { hasText: 'Kitchen' }).waitFor({ state: 'attached', timeout: 60000 });
      const options = await orderPrinter.locator('option').allInnerTexts();
      expect(options[0] === 'Не выбран' && options.includes('Receipts'), `the printer list is ${JSON.stringify(options)}`);
      expect((await orderPrinter.inputValue()) === '', 'a receipt printer is chosen by default');
      await isChecked('settings-order-width', '80 мм');
      await isChecked('settings-label-width', '58 мм');
      expect(!(await page.locator('#settings-print-on-close').isChecked()), 'print-on-close is on by default');

      await page.getByTestId('settings-order-width').getByRole('radio', { name: '58 мм' }).click();
      await page.locator('#settings-print-on-close').click();
      await page.getByTestId('settings-label-printer').selectOption('Kitchen');
      await page.getByTestId('settings-label-width').getByRole('radio', { name: '80 мм' }).click();
      const kept = await stored();
      expect(
        kept.orderPrinterWidth === '58mm' && kept.printerWidth === '58mm' && kept.printOnCloseOrder === true &&
          kept.labelPrinterName === 'Kitchen' && kept.labelPrinterWidth === '80mm' && !kept.orderPrinterName,
        `the printing settings kept are ${JSON.stringify(kept)}`,
      );
      await page.reload();
      await page.getByTestId('settings-printing').waitFor({ timeout: 60000 });
      await isChecked('settings-order-width', '58 мм');
      await isChecked('settings-label-width', '80 мм');
      expect(await page.locator('#settings-print-on-close').isChecked(), 'print-on-close was lost on reload');
      expect((await page.getByTestId('settings-label-printer').inputValue()) === 'Kitchen', 'the label printer was lost on reload');

      // A stored printer that this computer no longer lists stays chosen, at the top.
      await page.evaluate(() => {
        const s = JSON.parse(localStorage.getItem('settings-storage'));
        s.state.data.orderPrinterName = 'Снятый принтер';
        localStorage.setItem('settings-storage', JSON.stringify(s));
      });
      await page.reload();
      await orderPrinter.locator('option', { hasText: 'Kitchen' }).waitFor({ state: 'attached', timeout: 60000 });
      const withGone = await orderPrinter.locator('option').allInnerTexts();
      expect(withGone[1] === 'Снятый принтер' && (await orderPrinter.inputValue()) === 'Снятый принтер', `the list is ${JSON.stringify(withGone)}`);
      await page.evaluate(() => {
        const s = JSON.parse(localStorage.getItem('settings-storage'));
        s.state.data.orderPrinterName = '';
        localStorage.setItem('settings-storage', JSON.stringify(s));
      });

      await page.reload();
      await page.getByTestId('settings-open-test-print').click();
      await page.waitForURL(/\/test-print/, { timeout: 60000 });
    },
  ],
  [
    'device: the company and the templates are saved, stay over a reload, and a cleared field is stored as null',
    async () => {
      await openTab('device', 'settings-device');
      await page.getByTestId('device-company_name').fill(COMPANY);
      await page.getByTestId('device-receipt_footer').fill('Спасибо за покупку');
      await page.getByTestId('device-company_tax_code').fill('123456789');
      await isChecked('device-template-choice', 'Чек 80 мм');
      await page.getByTestId('device-template').fill(TEMPLATE_80);
      await page.getByTestId('device-template-choice').getByRole('radio', { name: 'Чек 58 мм' }).click();
      await page.getByTestId('device-template').fill(TEMPLATE_58);
      await page.getByTestId('device-save-bar').getByText('Есть несохранённые изменения').waitFor({ timeout: 60000 });
      await page.getByTestId('device-save').click();
      await toast('Конфигурация устройства сохранена');
      await page.getByTestId('device-save-bar').waitFor({ state: 'detached', timeout: 60000 });

      await page.reload();
      await page.getByTestId('settings-device').waitFor({ timeout: 60000 });
      await page.waitForFunction((name) => document.querySelector('[data-testid="device-company_name"]')?.value === name, COMPANY, { timeout: 60000 });
      expect((await page.getByTestId('device-template').inputValue()) === TEMPLATE_80, 'the 80 mm template was lost');
      const config = await coreCall('get_device_config', {});
      const c = config?.reply ?? {};
      expect(
        c.company_name === COMPANY && c.receipt_template_58mm === TEMPLATE_58 && c.receipt_template_80mm === TEMPLATE_80 &&
          c.receipt_footer === 'Спасибо за покупку' && c.company_tax_code === '123456789',
        `the core holds ${JSON.stringify(c)}`,
      );

      await page.getByTestId('device-company_tax_code').fill('');
      await page.getByTestId('device-save').click();
      await toast('Конфигурация устройства сохранена');
      const cleared = (await coreCall('get_device_config', {}))?.reply ?? {};
      expect(cleared.company_tax_code === null && cleared.company_name === COMPANY, `a cleared field is stored as ${JSON.stringify(cleared.company_tax_code)}`);

      // The built-in templates come into the form unsaved; cancelling brings the stored ones back.
      await page.getByTestId('device-templates-reset').click();
      await toast('Шаблоны сброшены к значениям по умолчанию');
      const reset = await page.getByTestId('device-template').inputValue();
      expect(reset.includes('{{') && reset !== TEMPLATE_80, `the reset template is ${reset}`);
      await page.getByTestId('device-discard').click();
      await page.getByTestId('device-save-bar').waitFor({ state: 'detached', timeout: 60000 });
      expect((await page.getByTestId('device-template').inputValue()) === TEMPLATE_80, 'cancelling did not bring the stored template back');
      await page.screenshot({ path: join(artifacts, 'settings-device.png'), fullPage: true });
    },
  ],
  [
    'a closed order prints at once on 58 mm paper with the template saved on the device tab',
    async () => {
      const units = await data('get_units');
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] });
      const product = await data('save_product', {
        id: null, name: SODA.name, short_name: SODA.name, product_type: 'Product', unit_id: units[0].id, bar_code: SODA.code,
        article: '0996', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: product.id, price_type: 'Sale', value: String(SODA.price), start_time: '2020-01-01T00:00:00Z' });
      await data('open_shift', { data: [] });
      const before = cups.captured('Receipts').length;
      await sellAndClose();
      const job = await cups.waitForJob('Receipts', before, (b) => b.includes(CUT), 'the receipt of the closed order');
      // The receipt printer's text comes in code page 866.
      const text = new TextDecoder('ibm866').decode(job);
      expect(text.includes(`ЧЕК-58 ${COMPANY}`) && text.includes(SODA.name), `the receipt printed is ${JSON.stringify(text.slice(0, 400))}`);
      expect(!text.includes('ЧЕК-80'), 'the 80 mm template printed on 58 mm paper');
      expect(cups.captured('Kitchen').length === 0, 'the receipt went to the label printer');
    },
  ],
  [
    'the chosen receipt printer gets the receipt at the chosen paper width',
    async () => {
      await openTab('printing', 'settings-printing');
      const orderPrinter = page.getByTestId('settings-order-printer');
      await orderPrinter.locator('option', { hasText: 'Kitchen' }).waitFor({ state: 'attached', timeout: 60000 });
      await orderPrinter.selectOption('Kitchen');
      await page.getByTestId('settings-order-width').getByRole('radio', { name: '80 мм' }).click();
      await page.locator('#settings-print-on-close').click();
      expect((await stored()).printOnCloseOrder === false, 'print-on-close stayed on');

      const before = cups.captured('Kitchen').length;
      await page.goto(core.url('/orders/'));
      const row = page.locator('table.kv-table tbody tr', { hasText: 'Продажа' }).first();
      await row.waitFor({ timeout: 60000 });
      await row.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Печать чека' })).click();
      await page.locator('.kv-receipt-dialog').getByRole('button', { name: 'Печать' }).click();
      const job = await cups.waitForJob('Kitchen', before, (b) => b.includes(CUT), 'the receipt picture');
      // The picture's raster: GS v 0, mode, then its width in bytes (576 dots on 80 mm paper).
      const at = job.indexOf(Buffer.from([0x1d, 0x76, 0x30]));
      expect(at >= 0, 'the receipt picture holds no raster');
      const widthBytes = job[at + 4] + 256 * job[at + 5];
      expect(widthBytes === 72, `the receipt picture is ${widthBytes * 8} dots wide, not 576`);
    },
  ],
  [
    'monitoring: the default columns, a drag that reorders them and stays over a reload, the window limit',
    async () => {
      await openTab('monitoring', 'settings-monitoring');
      const order = () =>
        page.locator('[data-testid^="settings-column-"][data-visible="true"]').evaluateAll((rows) => rows.map((r) => r.dataset.testid.slice('settings-column-'.length)));
      await page.getByTestId('settings-column-name').waitFor({ timeout: 60000 });
      expect(JSON.stringify(await order()) === JSON.stringify(['name', 'product', 'volume', 'amount', 'price']), `the default columns are ${await order()}`);
      expect(await page.getByTestId('settings-columns-default').isDisabled(), 'the default button is enabled with nothing stored');
      await isChecked('settings-monitor-max', '2');

      // Drag "price" by its handle onto the first row, each step once the page has taken the last:
      // the press, the move under way over the first row, then the release.
      const tab = page.getByTestId('settings-monitoring');
      const handle = page.getByTestId('settings-column-price').getByTestId('settings-column-drag');
      const target = page.getByTestId('settings-column-name').getByTestId('settings-column-drag');
      const from = await handle.boundingBox();
      const to = await target.boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.locator('[data-testid="settings-monitoring"][data-drag="pressed"]').waitFor({ timeout: 60000 });
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 - 10, { steps: 3 });
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
      await page.locator('[data-testid="settings-monitoring"][data-drag="moving"][data-drag-over="0"]').waitFor({ timeout: 60000 });
      await page.mouse.up();
      await tab.and(page.locator('[data-drag="none"]')).waitFor({ timeout: 60000 });
      await page.waitForFunction(
        () => document.querySelector('[data-testid^="settings-column-"][data-visible="true"]')?.dataset.testid === 'settings-column-price',
        null,
        { timeout: 60000 },
      );
      const dragged = ['price', 'name', 'product', 'volume', 'amount'];
      await page.screenshot({ path: join(artifacts, 'settings-monitoring.png') });
      expect(JSON.stringify(await order()) === JSON.stringify(dragged), `after the drag the columns are ${await order()}`);

      await page.getByTestId('settings-monitor-max').getByRole('radio', { name: '4' }).click();
      await page.reload();
      await page.getByTestId('settings-column-name').waitFor({ timeout: 60000 });
      expect(JSON.stringify(await order()) === JSON.stringify(dragged), `after a reload the columns are ${await order()}`);
      const kept = await stored();
      expect(JSON.stringify(kept.monitoringColumns) === JSON.stringify(dragged) && kept.monitorWindowsMax === 4, `kept ${JSON.stringify(kept)}`);
      await isChecked('settings-monitor-max', '4');

      // The first row cannot move left; "Правее" swaps; a switch appends; the default comes back.
      const first = page.getByTestId('settings-column-price');
      expect(await first.getByRole('button', { name: 'Левее' }).isDisabled(), 'the first column can move left');
      await first.getByRole('button', { name: 'Правее' }).click();
      await page.getByTestId('settings-column-status').getByRole('switch').click();
      await page.waitForFunction(() => document.querySelector('[data-testid="settings-column-status"]')?.dataset.visible === 'true', null, { timeout: 60000 });
      expect(JSON.stringify(await order()) === JSON.stringify(['name', 'price', 'product', 'volume', 'amount', 'status']), `the columns are ${await order()}`);
      await page.getByTestId('settings-columns-default').click();
      await page.waitForFunction(() => document.querySelector('[data-testid^="settings-column-"][data-visible="true"]')?.dataset.testid === 'settings-column-name', null, { timeout: 60000 });
      expect(JSON.stringify(await order()) === JSON.stringify(['name', 'product', 'volume', 'amount', 'price']), `after the default the columns are ${await order()}`);
      expect((await stored()).monitoringColumns === undefined, 'the default left a stored column list');
    },
  ],
  [
    'a cashier reaches no settings tab',
    async () => {
      await data('create_user', { full_name: 'Кассир Настроек', username: 'cashier9', phone_number: '', password: 'cashier-pass-9', roles: ['Seller'] });
      await page.goto(core.url('/'));
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await logIn('cashier9', 'cashier-pass-9');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.goto(core.url('/settings/?tab=device'));
      await page.getByText('Доступ запрещён').waitFor({ timeout: 60000 });
      expect((await page.locator('[data-testid^="settings-tab-"]').count()) === 0, 'a cashier sees settings tabs');
      expect((await page.getByTestId('settings-device').count()) === 0, 'a cashier sees the device tab');
    },
  ],
  [
    'printing: without a print scheduler the tab says printing is not available and why, in words',
    async () => {
      await logInAdmin();
      cups.stop();
      await openTab('printing', 'settings-printing');
      const banner = page.getByTestId('settings-printing-unavailable');
      await banner.getByText('Печать недоступна').waitFor({ timeout: 60000 });
      const text = await page.locator('body').innerText();
      const raw = /general_error|Failed to list printers|Bad file descriptor/.exec(text);
      expect(!raw, `the page shows the core's own text "${raw?.[0]}": ${text.slice(0, 400)}`);
      await page.screenshot({ path: join(artifacts, 'settings-printing-unavailable.png') });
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
cups.stop();
process.exit(ok ? 0 : 1);
