// A new station's first day in Debian's Chromium against the real core (dorvant-headless --ws),
// as its administrator meets the screens: a price typed over the one a field shows, a product
// without a group, a picture from the browser's file chooser, units, a serial line the system
// does not list, a new dispenser that starts switched off, a BlueSky pump's diagnostics, the
// header following the shift, the shift's details with its money, files and printed page,
// errors in words, contract figures in the page's forms, and a password changed on the profile
// screen.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import ExcelJS from 'exceljs';
import { keepPrintedPages, pdfText, printedPages, runCases, startPumpSim, tempDir, uploadPicture } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall, core, artifacts } = s;
await keepPrintedPages(page);
const pump = await startPumpSim(['--protocol', 'BlueSky', '--nozzles', '1', '--price', '11000', '--rate', '50']);
// The line of the dispenser that is made switched off.
const spare = await startPumpSim(['--protocol', 'BlueSky', '--nozzles', '1', '--price', '11000', '--rate', '50']);

// A 1×1 PNG outside the core's data folder, as the person would choose it.
const picture = join(tempDir('dorvant-e2e-walk-'), 'oil.png');
writeFileSync(picture, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));

/** A command's envelope data. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });
/** Every kind of space as a plain blank (number grouping uses narrow ones). */
const plain = (text) => text.replace(/\s/g, ' ');
/** Texts of the core that must never reach a person. */
const RAW = /database_error|validation_error|general_error|db_data_not_found|constraint failed|Execution Error|\{"error"/;

async function open(path, ready) {
  await page.goto(core.url(path));
  await ready.waitFor({ timeout: 60000 });
}

async function rowAction(rowText, action) {
  const row = page.locator('table.kv-table tbody tr', { hasText: rowText });
  await row.getByRole('button', { name: 'Действия' }).click();
  await visible(page.getByRole('menuitem', { name: action })).click();
}

async function noRawText(where) {
  const text = await page.locator('body').innerText();
  const raw = RAW.exec(text);
  if (raw) throw new Error(`${where}: the page shows "${raw[0]}" in ${plain(text).slice(0, 400)}`);
}

const alerts = [];
page.on('dialog', (d) => {
  alerts.push(d.message());
  void d.dismiss();
});

const made = {};
let adminPassword = s.adminPassword;

const ok = await runCases([
  [
    'set-up: a unit, a group, an oil product at 11 000 and a tank',
    async () => {
      await s.logInAdmin();
      made.unit = await data('save_unit', { id: null, name: 'Литр', short_name: 'л' });
      made.group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Масла', parent_id: null, discount_ids: [] });
      made.oil = await data('save_product', {
        id: null, name: 'Масло моторное', short_name: 'Масло', product_type: 'Product', unit_id: made.unit.id, bar_code: '4780000005001',
        article: '5001', group_id: made.group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      made.other = await data('save_product', {
        id: null, name: 'Антифриз', short_name: 'Антифриз', product_type: 'Product', unit_id: made.unit.id, bar_code: '4780000005002',
        article: '5002', group_id: made.group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: made.oil.id, price_type: 'Sale', value: '11000', start_time: '2020-01-01T00:00:00Z' });
      made.fuel = await data('save_product', {
        id: null, name: 'Дизель', short_name: 'ДТ', product_type: 'FuelLiquid', unit_id: made.unit.id, bar_code: '4780000005003',
        article: '5003', group_id: made.group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      made.tank = await data('save_tank', {
        id: null, name: 'Резервуар ДТ', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: made.fuel.id, balance: '8000', volume_max: '20000',
      });
    },
  ],
  [
    'a price typed into the price field replaces the price it shows (Tab, then a click)',
    async () => {
      await open('/products/', page.getByTestId('product-page'));
      await rowAction('Масло моторное', 'Управление ценами');
      const dialog = page.locator('.kv-price-dialog');
      const value = dialog.locator('.kv-numeric input');
      await page.waitForFunction((el) => el.value.replace(/\s/g, '') === '11000', await value.elementHandle(), { timeout: 60000 });
      await dialog.getByLabel('Тип цены').focus();
      await page.keyboard.press('Tab');
      await page.keyboard.type('11500');
      if ((await value.inputValue()) !== '11500') throw new Error(`after Tab and typing the field holds "${await value.inputValue()}"`);
      await page.keyboard.press('Enter');
      await toast('Цены успешно сохранены');
      // A click into the field, come back to from elsewhere, selects the number it shows as well.
      await dialog.getByTestId('price-row').first().waitFor();
      await dialog.getByLabel('Тип цены').focus();
      await value.click();
      await page.keyboard.type('12000');
      if ((await value.inputValue()) !== '12000') throw new Error(`after a click and typing the field holds "${await value.inputValue()}"`);
      const prices = await data('get_prices', { id: made.oil.id });
      const values = prices.filter((p) => p.price_type === 'Sale').map((p) => Number(p.value)).sort((a, b) => a - b);
      if (values.join(',') !== '11000,11500') throw new Error(`the stored sale prices: ${values}`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'a product saved without a group is refused in words, never with the database text',
    async () => {
      await open('/products/', page.getByTestId('product-page'));
      await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить' }).click();
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Добавить товар').waitFor();
      await form.locator('input[name="name"]').fill('Щётка');
      await form.locator('input[name="short_name"]').fill('Щётка');
      await form.locator('select[name="unit_id"]').selectOption(made.unit.id);
      await form.locator('input[name="article"]').fill('5010');
      await form.locator('input[name="bar_code"]').fill('4780000005019');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await form.getByRole('alert').filter({ hasText: 'Выберите группу товара' }).waitFor({ timeout: 60000 });
      await noRawText('the product form');
      if ((await data('get_products')).some((p) => p.name === 'Щётка')) throw new Error('the product was stored');
      await form.getByRole('button', { name: 'Отмена' }).click();
    },
  ],
  [
    "a picture chosen with the browser's file chooser lands in the product's pictures",
    async () => {
      await open('/products/', page.getByTestId('product-page'));
      await rowAction('Масло моторное', 'Редактировать');
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Редактировать товар').waitFor();
      await uploadPicture(page, form, picture);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные сохранены');
      const stored = (await data('get_products')).find((p) => p.id === made.oil.id);
      const paths = stored?.image_paths ?? [];
      if (paths.length !== 1 || !paths[0].startsWith(`product_images/${made.oil.id}/`)) throw new Error(`the pictures: ${JSON.stringify(paths)}`);
      if (!existsSync(join(core.dataDir, paths[0]))) throw new Error(`no picture file at ${paths[0]}`);
      if (alerts.length) throw new Error(`the page alerted: ${alerts.join(' | ')}`);
    },
  ],
  [
    'a bar code another product holds is refused in words on an edit',
    async () => {
      await rowAction('Масло моторное', 'Редактировать');
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Редактировать товар').waitFor();
      await form.locator('input[name="bar_code"]').fill(made.other.bar_code);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await form.getByRole('alert').filter({ hasText: 'Товар с таким штрих-кодом уже есть' }).waitFor({ timeout: 60000 });
      await noRawText('the product form');
      await form.getByRole('button', { name: 'Отмена' }).click();
    },
  ],
  [
    'a unit entered twice is kept once, and its designation takes at most 10 characters',
    async () => {
      await open('/units/', page.getByTestId('unit-screen'));
      const form = page.locator('.kv-form-dialog');
      const add = async () => {
        await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить' }).click();
        await form.getByText('Добавить единицу').waitFor();
        await form.locator('input[name="name"]').fill('Канистра');
        await form.locator('input[name="short_name"]').click();
        await page.keyboard.type('канистра-20л');
      };
      await add();
      const short = await form.locator('input[name="short_name"]').inputValue();
      if (short.length > 10) throw new Error(`the designation holds ${short.length} characters: ${short}`);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные созданы');
      await add();
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('уже есть');
      const units = (await data('get_units')).filter((u) => u.name === 'Канистра');
      if (units.length !== 1) throw new Error(`${units.length} units named Канистра`);
      // The row menus of the catalogue call the edit "Редактировать", as everywhere.
      await page.locator('table.kv-table tbody tr', { hasText: 'Канистра' }).getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Редактировать' })).waitFor();
      if (await page.getByRole('menuitem', { name: 'Изменить' }).count()) throw new Error('a row menu says "Изменить"');
      await page.keyboard.press('Escape');
    },
  ],
  [
    'the port form offers the listed lines, takes one it does not list, and shows the stored name',
    async () => {
      await open('/dispenser_ports/', page.getByRole('button', { name: 'Добавить порт колонки' }));
      await page.getByRole('button', { name: 'Добавить порт колонки' }).click();
      const form = page.locator('.kv-form-dialog');
      const name = form.locator('input[name="port_name"]');
      await name.fill(pump.port);
      await form.locator('select[name="protocol"]').selectOption('BlueSky');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные созданы');
      await page.locator('table.kv-table tbody tr', { hasText: pump.port }).waitFor({ timeout: 60000 });
      await rowAction(pump.port, 'Редактировать');
      await form.getByText('Редактировать порт колонки').waitFor();
      if ((await name.inputValue()) !== pump.port) throw new Error(`the edit form shows "${await name.inputValue()}"`);
      if ((await form.innerText()).includes('undefined')) throw new Error('the edit form shows "undefined"');
      await form.getByRole('button', { name: 'Отмена' }).click();
      made.port = (await data('get_dispenser_ports')).find((p) => p.port_name === pump.port);
      if (!made.port) throw new Error('the port is not stored');
    },
  ],
  [
    'a new dispenser starts switched off, and the home screen says so and where to switch it on',
    async () => {
      await open('/dispensers/', page.getByRole('button', { name: 'Добавить колонку' }));
      const port = await data('save_dispenser_port', { id: null, protocol: 'BlueSky', port_name: spare.port, port_speed: 9600 });
      await page.getByRole('button', { name: 'Добавить колонку' }).click();
      const form = page.locator('.kv-form-dialog');
      await form.locator('input[name="name"]').fill('ТРК Новая');
      await form.locator('select[name="port_id"]').selectOption(port.id);
      await form.locator('input[name="base_address"]').fill('1');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные созданы');
      await open('/', page.getByTestId('home-empty'));
      const empty = page.getByTestId('home-empty');
      await empty.getByText('Колонки не найдены').waitFor();
      await empty.getByText('Колонки выключены: ТРК Новая').waitFor();
      await empty.getByText(/Состояние «Активна»/).waitFor();
      await empty.getByRole('link', { name: 'Открыть колонки' }).waitFor();
      await page.screenshot({ path: join(artifacts, 'walk-inactive.png') });
    },
  ],
  [
    "a BlueSky pump's diagnostics show what it can read: its price and its nozzle's total",
    async () => {
      made.pump = await data('save_dispenser', {
        id: null, name: 'ТРК BlueSky', base_address: 1, port_id: made.port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      await data('save_nozzle', { id: null, address: 1, dispenser_id: made.pump.id, tank_id: made.tank.id });
      await open('/dispensers/', page.locator('table.kv-table tbody tr', { hasText: 'ТРК BlueSky' }));
      await page.locator('table.kv-table tbody tr', { hasText: 'ТРК BlueSky' }).getByRole('button', { name: 'Диагностика' }).click();
      const dialog = page.locator('.kv-diagnostics-dialog');
      // A row can be asked once the protocol's capabilities have come from the core, which a busy
      // machine may take a while to answer: the wait is for that state, not a look at the first frame.
      for (const row of ['unit_price', 'total']) {
        await dialog
          .getByTestId(`diagnostics-${row}`)
          .getByRole('button', { name: 'Запросить' })
          .and(page.locator(':enabled'))
          .waitFor({ timeout: 60000 })
          .catch(() => {
            throw new Error(`the ${row} row cannot be asked`);
          });
      }
      const nozzle = dialog.getByTestId('diagnostics-nozzle-1');
      const shown = async (timeout) =>
        page
          .waitForFunction(
            (el) => el !== null && el.children[1]?.textContent !== '—' && el.children[2]?.textContent !== '—',
            await nozzle.elementHandle(),
            { timeout },
          )
          .then(
            () => true,
            () => false,
          );
      // The opening round reads both; a read the busy pump line lost is asked again, as a cashier would.
      if (!(await shown(60000))) {
        for (const row of ['unit_price', 'total']) await dialog.getByTestId(`diagnostics-${row}`).getByRole('button', { name: 'Запросить' }).click();
        if (!(await shown(60000))) throw new Error("the nozzle's price and total never came from the pump");
      }
      await page.screenshot({ path: join(artifacts, 'walk-diagnostics.png') });
      await page.keyboard.press('Escape');
    },
  ],
  [
    'the header follows the shift at once; an unpaired till shows no sync state beside it',
    async () => {
      await open('/shift/', page.getByTestId('shift-page'));
      const header = page.locator('.kv-header');
      await header.getByRole('button', { name: 'Смена закрыта' }).waitFor({ timeout: 60000 });
      if (await page.getByTestId('sync-chip').count()) throw new Error('the header shows a sync state on an unpaired till');
      await page.locator('.kv-page-tools').getByRole('button', { name: 'Открыть смену' }).click();
      const dialog = page.locator('.kv-shift-dialog');
      await dialog.getByRole('cell', { name: 'Резервуар ДТ' }).waitFor({ timeout: 60000 });
      await dialog.getByRole('button', { name: 'Открыть смену' }).click();
      await toast('Смена успешно открыта');
      await header.getByRole('button', { name: /^Текущая смена/ }).waitFor({ timeout: 60000 });

      // A shop sale in the shift, paid in cash.
      const orderId = await data('add_sale_order', { id: null });
      await data('add_item_to_order', { order_id: orderId, product_id: made.oil.id, count: '2', price: null });
      const order = (await data('get_active_orders')).find((o) => o.id === orderId);
      made.saleSum = Number(order.summ);
      await data('close_active_order', {
        order_id: orderId,
        payments: [{ payment_type: 'Cash', summ: String(made.saleSum), delivery: 0, transaction: '', ticket: '', data: '' }],
      });

      await page.locator('.kv-page-tools').getByRole('button', { name: 'Закрыть смену' }).click();
      await dialog.getByRole('cell', { name: 'Резервуар ДТ' }).waitFor({ timeout: 60000 });
      await dialog.getByRole('button', { name: 'Закрыть смену' }).click();
      await toast('Смена успешно закрыта');
      await header.getByRole('button', { name: 'Смена закрыта' }).waitFor({ timeout: 60000 });
    },
  ],
  [
    "the shift's details show its money, who closed it and how long it ran, and export and print it",
    async () => {
      await open('/shift/', page.locator('table.kv-table tbody tr').first());
      const row = page.locator('table.kv-table tbody tr').first();
      await row.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Просмотреть детали' })).click();
      const dialog = page.locator('.kv-shift-dialog');
      await dialog.getByText('Детали смены').first().waitFor({ timeout: 60000 });
      const money = dialog.getByTestId('shift-money');
      await money.getByText('Финансовая сводка за смену').waitFor();
      await money.getByTestId('shift-money-count').getByText('1').waitFor({ timeout: 60000 });
      const incoming = plain(await money.getByTestId('shift-money-incoming').innerText());
      const sum = new Intl.NumberFormat('ru-RU').format(made.saleSum).replace(/\s/g, ' ');
      if (!incoming.includes(sum)) throw new Error(`the incoming money reads ${incoming}, the sale was ${sum}`);
      await money.getByTestId('shift-money-sale').waitFor();
      const closer = await dialog.getByTestId('shift-closer').innerText();
      if (closer.includes('—')) throw new Error(`the closer reads ${closer}`);
      const duration = await dialog.getByTestId('shift-duration').innerText();
      if (!/\d+ мин/.test(duration)) throw new Error(`the duration reads ${duration}`);
      await dialog.getByTestId('shift-closing').getByText('Резервуар ДТ').waitFor();
      await page.screenshot({ path: join(artifacts, 'walk-shift-details.png') });

      // The shift as a workbook and a PDF, read back, and its printed page.
      const number = /#(\w{8})/.exec(await dialog.locator('.p-dialog-header').innerText())?.[1];
      if (!number) throw new Error('the details name no shift number');
      const day = new Date().toISOString().slice(0, 10);
      const exported = async (label) => {
        await dialog.getByRole('button', { name: 'Экспорт' }).click();
        const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }), visible(page.getByRole('menuitem', { name: label })).click()]);
        await toast('Экспортировано успешно');
        // The toast covers neither of the bar's buttons: the next export goes at once.
        for (const name of ['Экспорт', 'Печать']) {
          const button = dialog.getByRole('button', { name, exact: true });
          const hit = await button.evaluate((b) => {
            const r = b.getBoundingClientRect();
            const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return at === b || b.contains(at) ? null : (at?.closest('.p-toast-message')?.textContent ?? at?.outerHTML.slice(0, 120) ?? 'nothing');
          });
          if (hit) throw new Error(`"${name}" lies under ${hit}`);
        }
        return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
      };
      const xlsx = await exported('Excel (XLSX)');
      if (xlsx.name !== `shift_detail_${number}_${day}.xlsx`) throw new Error(`the workbook is named ${xlsx.name}`);
      const wb = new ExcelJS.Workbook();
      await wb.xlsx.load(xlsx.bytes);
      const rows = [];
      wb.worksheets[0].eachRow((r) => rows.push(r.values.slice(1)));
      if (rows[0]?.[0] !== `Детальный отчёт по смене #${number}`) throw new Error(`the workbook opens with ${rows[0]}`);
      const closing = rows.findIndex((r) => r[0] === 'Данные на закрытие смены');
      const tank = rows[closing + 2];
      if (closing < 0 || tank?.[1] !== 'Резервуар ДТ' || typeof tank?.[5] !== 'number') throw new Error(`the closing tanks read ${JSON.stringify(tank)}`);
      if (!rows.some((r) => r[0] === 'Разница объёмов')) throw new Error('the workbook has no volume differences');
      const pdf = await exported('PDF');
      if (pdf.name !== `shift_detail_${number}_${day}.pdf`) throw new Error(`the PDF is named ${pdf.name}`);
      const text = await pdfText(pdf.bytes);
      for (const part of [`Детальный отчёт по смене #${number}`, 'Данные на открытие смены', 'Резервуар ДТ']) if (!text.includes(part)) throw new Error(`the PDF lacks ${part}`);

      const before = (await printedPages(page)).length;
      await dialog.getByRole('button', { name: 'Печать' }).click();
      await page.waitForFunction((n) => (window.__printed ?? []).length > n, before, { timeout: 60000 });
      const html = (await printedPages(page)).at(-1);
      for (const part of ['<title>Детальный отчёт по смене</title>', `#${number}`, 'Данные на закрытие смены', 'Объём воды, л', 'Резервуар ДТ'])
        if (!html.includes(part)) throw new Error(`the printed shift lacks ${part}`);
      // The page is printed from a frame that holds the focus until it is removed; Escape
      // reaches the dialog once it has gone.
      await page.getByTestId('print-frame').waitFor({ state: 'detached', timeout: 60000 });
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden', timeout: 60000 });
    },
  ],
  [
    'a receipt that cannot be printed says so in words, without an alert',
    async () => {
      await page.evaluate(() => {
        const raw = localStorage.getItem('settings-storage');
        const stored = raw ? JSON.parse(raw) : { state: { data: {} }, version: 3 };
        stored.state.data = { ...stored.state.data, orderPrinterName: 'Нет-такого-принтера' };
        localStorage.setItem('settings-storage', JSON.stringify(stored));
      });
      await open('/orders/', page.locator('table.kv-table tbody tr').first());
      await rowAction('Продажа', 'Печать чека');
      await page.locator('.kv-receipt-dialog').getByRole('button', { name: 'Печать' }).click();
      await toast(/^Печать не выполнена: /);
      await noRawText('the order page');
      if (alerts.length) throw new Error(`the page alerted: ${alerts.join(' | ')}`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'contract figures read as on the other screens: grouped money, dates in the page form',
    async () => {
      const client = await data('save_client', {
        id: null, client_type: 'Juridical', name: 'ООО Ромашка', name_short: 'Ромашка', document_code: null, address: null, tax_code: null,
        bank: null, contact: null, login: 'romashka', password: null,
      });
      await data('save_contract', {
        id: null, device_id: '', client_id: client.id, name: 'Д-1', contract_name: 'Договор на топливо', d_begin: '2026-01-15T00:00:00.000Z',
        d_end: '2027-01-15T00:00:00.000Z', limit_amount: '3000000', created_at: '', updated_at: '', deleted_at: null, version: 0,
      });
      await open('/contracts/', page.locator('table.kv-table tbody tr', { hasText: 'Д-1' }));
      const text = plain(await page.locator('table.kv-table tbody tr', { hasText: 'Д-1' }).innerText());
      if (text.includes('3,000,000') || !text.includes('3 000 000')) throw new Error(`the contract row reads ${text}`);
      if (!text.includes('15.01.2027') || /\d{4}-\d{2}-\d{2}/.test(text)) throw new Error(`the contract row reads ${text}`);
    },
  ],
  [
    'a password changed on the profile screen opens the next sign-in, and the old one no longer does',
    async () => {
      await open('/profile/', page.getByRole('heading', { name: 'Профиль' }));
      const changed = 'new-admin-pass-39';
      await page.locator('input[type="password"]').fill(changed);
      await page.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные обновлены');
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await s.logIn('admin', adminPassword);
      await page.getByText('Ошибка входа').first().waitFor({ timeout: 60000 });
      await s.logIn('admin', changed);
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      adminPassword = changed;
    },
  ],
  [
    'no script error was raised by the pages',
    async () => {
      if (s.consoleErrors.length) throw new Error(s.consoleErrors.join('\n'));
    },
  ],
]);

await pump.stop();
await spare.stop();
await s.close();
process.exit(ok ? 0 : 1);
