// The report screens in Chromium against the real core: two days of a station are seeded
// through the core's commands (shop sales for cash and by bank card, goods receipts, a supplier
// return, a customer return, a write-off, two pours on a pump simulator) and a small fixture
// (the first day moved back a day in the database, the second pour turned into a contract sale).
// Each screen's figures are compared with a computation from the seeded orders, and its files
// are parsed back: CSV, XLSX, DOCX, PDF text and JSON.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import ExcelJS from 'exceljs';
import JSZip from 'jszip';
import { keepPrintedPages, pdfPieces, pdfText, printedPages, runCases, startPumpSim } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, coreCall, core, artifacts } = s;
const pump = await startPumpSim(['--protocol', 'Sanki', '--nozzles', '1', '--price', '12500', '--rate', '500']);

// Every printed page is kept (the frame it is printed from is removed a second later).
await keepPrintedPages(page);

/** A command's envelope data, or a failure naming the command. */
async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });
/** A shown figure as a number: grouping blanks dropped ("164 000" → 164000), the decimal comma read
 *  as the point ("4,50" → 4.5), the minus sign as "-". */
const figure = (text) => Number(text.replace(/\u2212/g, '-').replace(/,/g, '.').replace(/[^\d.-]/g, ''));
/** A pattern of a whole amount in any grouping, the no-break blank also as markup writes it
 *  ("&nbsp;"): 39000 → /39(?:&nbsp;|\D)?000/. */
const amountPattern = (n) => new RegExp(String(Math.round(n)).replace(/\B(?=(\d{3})+(?!\d))/g, '(?:&nbsp;|\\D)?'));
/** A figure with `digits` decimals as the screens write it: "181 250,00". */
const shown = (n, digits) => n.toFixed(digits).replace('.', ',').replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
/** Every kind of blank as a plain one. */
const blanks = (text) => text.replace(/\s/g, ' ');
const digitsOf = async (locator) => figure(await locator.innerText({ timeout: 60000 }));
const pad = (n) => String(n).padStart(2, '0');
const localDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const today = new Date();
const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1, 12);
const stamp = new Date().toISOString().slice(0, 10);

const CLIENT = 'ООО «Ромашка»; <b>опт</b>';
const FLEET = 'Автобаза';
const LEMONADE = { name: 'Лимонад', code: '4780000000101', price: 12000 };
const WATER = { name: 'Вода', code: '4780000000217', price: 3000 };
const FUEL_PRICE = 12500;
const ids = { lemonade: '', water: '', fuel: '', nozzle: '', client: '', fleet: '', contract: '', shifts: [], day1: [], pourB: '' };

// ---- the database fixture ----

function databaseFile() {
  const find = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) {
        const inner = find(path);
        if (inner) return inner;
      } else if (name === 'korvane_station.db') return path;
    }
    return null;
  };
  const file = find(core.dataDir);
  if (!file) throw new Error(`no database in ${core.dataDir}`);
  return file;
}

/** One statement through the sqlite3 program beside the running core. */
function sql(statement) {
  return execFileSync('sqlite3', ['-cmd', '.timeout 20000', databaseFile(), statement], { encoding: 'utf8' }).trim();
}
const quoted = (list) => list.map((id) => `'${id.replace(/'/g, "''")}'`).join(',');
/** A stored time moved back one day: its UTC date part replaced, its form kept. */
const dayBack = (column) => `CASE WHEN ${column} IS NULL THEN NULL ELSE strftime('%Y-%m-%d', substr(${column}, 1, 10), '-1 day') || substr(${column}, 11) END`;

// ---- selling through the commands ----

const pay = (summ, payment_type = 'Cash') => ({ payment_type, summ: String(summ), delivery: 0, transaction: '', ticket: '', data: '' });

async function order(kind, clientId, lines, payment = 'Cash') {
  const id = await data(kind, { id: clientId });
  let current = null;
  for (const [productId, count, price] of lines) [current] = await data('add_item_to_order', { order_id: id, product_id: productId, count: String(count), price: price === undefined ? null : String(price) });
  const summ = Number(current.summ);
  await data('close_active_order', { order_id: id, payments: kind === 'add_writeoff_order' ? [] : [pay(summ, payment)] });
  return id;
}

/** A pour of `litres` on the simulator's nozzle, closed and paid in cash; answers its order id. */
async function pour(litres) {
  const deadline = Date.now() + 60000;
  // The pump takes a start once the core polls it: the home screen's card says so.
  await page.goto(core.url('/'));
  await page.getByTestId('pump-ТРК 1').getByTestId('pump-status').getByText('Ожидание').waitFor({ timeout: 60000 });
  // The customer has taken the nozzle before the start: the pump pours once the core authorises
  // the dose, however soon the core's start reaches it.
  pump.send('lift 1');
  const started = await coreCall('start_fueling', {
    params: { nozzle_id: ids.nozzle, preset_type: 'Volume', preset: String(litres), price: String(FUEL_PRICE), full_tank: false },
  });
  const reply = started?.reply;
  if (!reply || reply.error || reply.result?.success === false) throw new Error(`start_fueling: ${JSON.stringify(started)}`);
  let fo = null;
  let orderId = null;
  let active = [];
  while (Date.now() < deadline + 60000) {
    active = (await data('get_active_orders')) ?? [];
    const held = active.find((o) => o.items.some((i) => i.fueling_order && i.fueling_order.d_move));
    if (held) {
      orderId = held.id;
      fo = held.items.find((i) => i.fueling_order).fueling_order;
      break;
    }
    await page.waitForTimeout(300);
  }
  if (!fo || Number(fo.volume) !== litres) {
    throw new Error(`the pour of ${litres} l: ${JSON.stringify(fo)}; active orders ${JSON.stringify(active).slice(0, 2000)}; core: ${core.stderr.slice(-20).join('\n')}`);
  }
  pump.send('hang 1');
  // The order is paid once the pump is back at rest (its card waits for the next pour again).
  await page.locator('[data-testid="pump-ТРК 1"]:not(.kv-pump-fueling):not(.kv-pump-settling)').getByTestId('pump-status').getByText('Ожидание').waitFor({ timeout: 60000 });
  const closed = await coreCall('close_active_order', { params: { order_id: orderId, payments: [pay(litres * FUEL_PRICE)] } });
  if (!closed?.reply || closed.reply.error) throw new Error(`close_active_order: ${JSON.stringify(closed)}`);
  return orderId;
}

// ---- what the test computes from the seeded orders ----

/** Every moved order of the database with its lines, as the core stores them. */
async function storedOrders() {
  const reply = await data('get_orders', { first: 0, rows: 1000, page: 1, sort_field: 'DCreated', sort_order: 'Asc', filters: {} });
  return reply.items.filter((o) => o.d_move);
}
const onDay = (o, day) => localDay(new Date(o.d_received ?? o.d_move)) === localDay(day);
const sumOf = (orders, type) => orders.filter((o) => o.order_type === type).reduce((s, o) => s + Number(o.summ), 0);
function dayTotals(orders) {
  const sale = sumOf(orders, 'Sale');
  const dispenser = sumOf(orders, 'SaleDispenser');
  const outcome = sumOf(orders, 'Outcome');
  const income = sumOf(orders, 'Income');
  const returns = sumOf(orders, 'Returns');
  const writeoff = sumOf(orders, 'WriteOff');
  const inc = sale + dispenser + outcome;
  const out = income + returns + writeoff;
  return { sale, dispenser, outcome, income, returns, writeoff, contract: sumOf(orders, 'ContractSaleDispenser'), inc, out, net: inc - out, count: orders.length };
}

// ---- the screens' tools ----

async function pickDay(day) {
  await page.getByTestId('period-shift').first().click();
  const dialog = page.locator('.kv-period-dialog');
  await dialog.getByLabel('По дате').fill(localDay(day));
  await dialog.waitFor({ state: 'hidden', timeout: 60000 });
}

const localInput = (d) => `${localDay(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

/** The range picker of the period bar, from one local time to another. */
async function chooseRange(from, to) {
  await page.getByTestId('period-range').first().click();
  const dialog = page.locator('.kv-period-dialog');
  await dialog.getByLabel('С', { exact: true }).fill(localInput(from));
  await dialog.getByLabel('По', { exact: true }).fill(localInput(to));
  await dialog.waitFor({ state: 'hidden', timeout: 60000 });
}

/** Chooses a format in the export menu of `scope`; answers the download's name and bytes. */
async function exportAs(label, scope = page) {
  await visible(scope.getByRole('button', { name: 'Экспорт' })).click();
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 120000 }), visible(page.getByRole('menuitem', { name: label })).click()]);
  const file = await download.path();
  return { name: download.suggestedFilename(), bytes: readFileSync(file) };
}

function csvRows(bytes) {
  if (bytes[0] !== 0xef || bytes[1] !== 0xbb || bytes[2] !== 0xbf) throw new Error('the CSV has no byte-order mark');
  const text = bytes.subarray(3).toString('utf8');
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ';') {
      row.push(field);
      field = '';
    } else if (c === '\n') {
      rows.push([...row, field]);
      row = [];
      field = '';
    } else field += c;
  }
  rows.push([...row, field]);
  return rows;
}

async function workbook(bytes) {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes);
  return wb;
}
const sheetRows = (ws) => {
  const out = [];
  ws.eachRow((r) => out.push(r.values.slice(1)));
  return out;
};

async function docxText(bytes) {
  const xml = await (await JSZip.loadAsync(bytes)).file('word/document.xml').async('string');
  return [...xml.matchAll(/<w:p[ >][\s\S]*?<\/w:p>/g)].map((p) => [...p[0].matchAll(/<w:t[^>]*>([^<]*)<\/w:t>/g)].map((m) => m[1]).join('')).join('\n')
    .replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
}

/** A picture of the whole screen, in a window tall enough for it. */
async function shot(name) {
  await page.setViewportSize({ width: 1400, height: 2600 });
  // The charts redraw for the new size on the next frames.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: join(artifacts, `reports-${name}.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

const printed = () => printedPages(page);

function expect(ok, what) {
  if (!ok) throw new Error(what);
}

const day = { stored: [], one: null, two: null };

const ok = await runCases([
  [
    'two days of shop, fuel, card and contract sales, returns and write-offs are seeded',
    async () => {
      await s.logInAdmin();
      const unit = await data('save_unit', { id: null, name: 'Литр', short_name: 'л' });
      const piece = (await data('get_units'))[0];
      const drinks = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] });
      const fuelGroup = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Топливо', parent_id: null, discount_ids: [] });
      const product = async ({ name, code, price }, type, unitId, groupId) => {
        const p = await data('save_product', {
          id: null, name, short_name: name, product_type: type, unit_id: unitId, bar_code: code, article: code.slice(-4), group_id: groupId,
          discount_ids: [], tax_ids: [], image_paths: [],
        });
        await data('save_price', { product_id: p.id, price_type: 'Sale', value: String(price), start_time: '2020-01-01T00:00:00Z' });
        return p.id;
      };
      ids.lemonade = await product(LEMONADE, 'Product', piece.id, drinks.id);
      ids.water = await product(WATER, 'Product', piece.id, drinks.id);
      ids.fuel = await product({ name: 'Бензин АИ-92', code: '4780000000921', price: FUEL_PRICE }, 'FuelLiquid', unit.id, fuelGroup.id);
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: ids.fuel, balance: '5000', volume_max: '20000',
      });
      const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: pump.port, port_speed: 9600 });
      const dispenser = await data('save_dispenser', {
        id: null, name: 'ТРК 1', base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      ids.nozzle = (await data('save_nozzle', { id: null, address: 1, dispenser_id: dispenser.id, tank_id: tank.id })).id;
      ids.client = (await data('save_client', { id: null, client_type: 'Juridical', name: CLIENT, name_short: 'Ромашка', login: 'romashka', password: 'x' })).id;
      ids.fleet = (await data('save_client', { id: null, client_type: 'Juridical', name: FLEET, name_short: FLEET, login: 'fleet', password: 'x' })).id;
      const contract = await data('save_contract', {
        id: null, device_id: '', client_id: ids.fleet, name: 'Автобаза 2025', contract_name: 'Договор № 7', d_begin: '2020-01-01T00:00:00Z',
        d_end: '2035-12-31T00:00:00Z', limit_amount: '100000', created_at: '', updated_at: '', deleted_at: null, version: 0,
      });
      ids.contract = contract.id;

      // Day one: a shift with two shop sales (cash; bank card to the client), a goods receipt and a pour.
      await data('open_shift', { data: [] });
      const before = new Set((await storedOrders()).map((o) => o.id));
      await order('add_sale_order', null, [[ids.lemonade, 2], [ids.water, 1]]);
      await order('add_sale_order', ids.client, [[ids.lemonade, 1]], 'CashlessCard');
      await order('add_income_order', ids.client, [[ids.water, 20, 2000], [ids.lemonade, 10, 9000]]);
      await pour(10);
      const first = await data('get_current_shift');
      await data('close_shift', { data: [] });
      ids.shifts.push(first.id);
      ids.day1 = (await storedOrders()).map((o) => o.id).filter((id) => !before.has(id));

      // Day two: a shift with a cash sale, a customer return, a write-off, a supplier return and a
      // pour for the contract; the contract is partly paid.
      await data('open_shift', { data: [] });
      ids.shifts.push((await data('get_current_shift')).id);
      await order('add_sale_order', null, [[ids.water, 3]]);
      await order('add_return_order', null, [[ids.lemonade, 1, 12000]]);
      await order('add_writeoff_order', null, [[ids.water, 2, 2000]]);
      await order('add_outcome_order', ids.client, [[ids.water, 1, 2000]]);
      ids.pourB = await pour(4.5);
      await data('add_payment_to_contract', { contract_id: ids.contract, payment_type: 'Cash', summ: '30000', transaction: '', data: '' });

      // The fixture: day one a day back, and the second pour a sale under the contract.
      const day1 = quoted(ids.day1);
      sql(`UPDATE orders SET d_created = ${dayBack('d_created')}, d_move = ${dayBack('d_move')}, d_received = ${dayBack('d_received')} WHERE id IN (${day1});
           UPDATE fueling_order SET d_created = ${dayBack('d_created')}, d_move = ${dayBack('d_move')}
             WHERE order_item_id IN (SELECT id FROM order_items WHERE order_id IN (${day1}));
           UPDATE shifts SET d_open = ${dayBack('d_open')}, d_close = ${dayBack('d_close')} WHERE id = '${ids.shifts[0]}';
           UPDATE orders SET order_type = 'ContractSaleDispenser', contract_id = '${ids.contract}', client_id = '${ids.fleet}' WHERE id = '${ids.pourB}';`);

      day.stored = await storedOrders();
      day.one = dayTotals(day.stored.filter((o) => onDay(o, yesterday)));
      day.two = dayTotals(day.stored.filter((o) => onDay(o, today)));
      expect(day.one.count === 4 && day.two.count === 5, `the days hold ${day.one.count} and ${day.two.count} orders`);
    },
  ],
  [
    'the reports menu lists every report for the administrator',
    async () => {
      await page.goto(core.url('/reports/'));
      const menu = page.getByTestId('reports-menu');
      await menu.waitFor({ timeout: 60000 });
      const entries = (await menu.getByRole('link').allInnerTexts()).map((t) => t.trim());
      const wanted = ['Сводный отчёт', 'Смены', 'Обороты по товарам', 'Документы и позиции', 'Счётчики ТРК', 'Отпуск топлива', 'Клиенты и договоры'];
      expect(JSON.stringify(entries) === JSON.stringify(wanted), `the menu lists ${entries}`);
    },
  ],
  [
    'the summary of day one shows the totals of its orders with the charts, and exports its workbook',
    async () => {
      await page.goto(core.url('/summary/'));
      await page.getByTestId('summary-report').waitFor({ timeout: 60000 });
      await pickDay(yesterday);
      const t = day.one;
      await page.getByTestId('operations-count').filter({ hasText: `${t.count} операций` }).waitFor({ timeout: 60000 });
      const shown = {
        inc: await digitsOf(page.getByTestId('fig-income').locator('.kv-figure-value')),
        out: await digitsOf(page.getByTestId('fig-expense').locator('.kv-figure-value')),
        net: await digitsOf(page.getByTestId('fig-net').locator('.kv-figure-value')),
        sale: await digitsOf(page.getByTestId('type-Sale').getByTestId('type-total')),
        fuel: await digitsOf(page.getByTestId('type-SaleDispenser').getByTestId('type-total')),
        purchase: await digitsOf(page.getByTestId('type-Income').getByTestId('type-total')),
      };
      const wanted = { inc: t.inc, out: t.out, net: t.net, sale: t.sale, fuel: t.dispenser, purchase: t.income };
      expect(JSON.stringify(shown) === JSON.stringify(wanted), `the summary shows ${JSON.stringify(shown)}, the orders give ${JSON.stringify(wanted)}`);
      // The charts are drawn: two stacked bars, two rings and the tax bars.
      const canvases = page.getByTestId('summary-charts').locator('canvas');
      await canvases.nth(3).waitFor({ timeout: 60000 });
      expect((await canvases.count()) === 4, `${await canvases.count()} charts`);
      const drawn = await canvases.evaluateAll((list) => list.map((c) => c.width > 0 && c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v !== 0)));
      expect(drawn.every(Boolean), `the charts drawn: ${drawn}`);
      await shot('summary');

      // Only Excel is written; the workbook's sheets carry the period's figures.
      await visible(page.getByRole('button', { name: 'Экспорт' })).click();
      await visible(page.getByRole('menuitem', { name: 'PDF' })).click();
      await toast('Формат PDF не поддерживается для этого отчёта');
      const file = await exportAs('Excel (XLSX)');
      expect(file.name === `summary_report_${stamp}.xlsx`, `the file is named ${file.name}`);
      const wb = await workbook(file.bytes);
      expect(JSON.stringify(wb.worksheets.map((w) => w.name)) === JSON.stringify(['Финансовый обзор', 'Детализация', 'Быстрая статистика', 'Товары на складе']), `sheets ${wb.worksheets.map((w) => w.name)}`);
      const overview = Object.fromEntries(sheetRows(wb.getWorksheet('Финансовый обзор')).map((r) => [r[0], r[1]]));
      expect(overview['Выручка'] === t.inc && overview['Расходы'] === t.income + t.returns, `the overview sheet: ${JSON.stringify(overview)}`);
      const stats = Object.fromEntries(sheetRows(wb.getWorksheet('Быстрая статистика')).map((r) => [r[0], r[1]]));
      expect(stats['Всего заказов'] === t.count, `the statistics sheet: ${JSON.stringify(stats)}`);
    },
  ],
  [
    'the summary is printed from a page whose texts are escaped',
    async () => {
      await visible(page.getByRole('button', { name: 'Печать' })).click();
      await page.waitForFunction(() => (window.__printed ?? []).length > 0, null, { timeout: 60000 });
      const html = (await printed()).at(-1);
      expect(html.includes('<title>Сводный отчёт</title>') && html.includes('Источники дохода'), 'the printed summary lacks its blocks');
      expect(amountPattern(day.one.sale).test(html) && html.includes('Content-Security-Policy'), 'the printed summary lacks the sales');
      expect(!/<script/i.test(html), 'the printed page carries a script');
    },
  ],
  [
    'documents and lines: the lines of day one, one type in the side panel, and the documents as PDF, Word and Excel',
    async () => {
      await page.goto(core.url('/movements_report/'));
      await page.getByTestId('movements-report').waitFor({ timeout: 60000 });
      await pickDay(yesterday);
      const lines = day.stored.filter((o) => onDay(o, yesterday)).flatMap((o) => o.items);
      const total = page.getByTestId('lines-total');
      await total.filter({ hasText: `(${lines.length})` }).waitFor({ timeout: 60000 });
      const cost = lines.reduce((s, i) => s + Number(i.cost), 0);
      expect(amountPattern(cost).test(await total.innerText()), `the lines' total reads ${await total.innerText()}, the lines give ${cost}`);

      await page.getByTestId('type-Sale').getByRole('button', { name: 'Посмотреть подробнее' }).click();
      const panel = page.getByTestId('order-lines-panel');
      const sales = day.stored.filter((o) => onDay(o, yesterday) && o.order_type === 'Sale').flatMap((o) => o.items);
      await panel.getByTestId('lines-total').filter({ hasText: `(${sales.length})` }).waitFor({ timeout: 60000 });
      const panelFile = await exportAs('Excel (XLSX)', panel);
      expect(panelFile.name === `order_detail_Sale_${stamp}.xlsx`, `the panel's file is ${panelFile.name}`);
      const panelRows = sheetRows((await workbook(panelFile.bytes)).worksheets[1]);
      expect(panelRows.length === sales.length + 1, `the panel's workbook holds ${panelRows.length - 1} lines`);
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'hidden', timeout: 60000 });

      await shot('lines');
      await page.getByRole('tab', { name: 'Документы' }).click();
      const docs = day.stored.filter((o) => onDay(o, yesterday));
      await page.getByTestId('documents-table').locator('tbody tr').nth(docs.length - 1).waitFor({ timeout: 60000 });
      const pdf = await exportAs('PDF');
      expect(pdf.name === `movement_report_${stamp}.pdf`, `the PDF is named ${pdf.name}`);
      const text = await pdfText(pdf.bytes);
      const flat = (x) => x.replace(/\s+/g, '');
      for (const part of ['Документы и позиции', 'Всего документов', CLIENT, 'Продажа топлива', 'Поступление'])
        expect(flat(text).includes(flat(part)), `the PDF text lacks "${part}": ${text.slice(0, 600)}`);
      const word = await docxText((await exportAs('Word (DOCX)')).bytes);
      for (const part of ['Детальная информация', CLIENT, amountPattern(day.one.sale + day.one.dispenser + day.one.income)])
        expect(typeof part === 'string' ? word.includes(part) : part.test(word), `the Word file lacks "${part}": ${word.slice(0, 600)}`);
      const xl = await workbook((await exportAs('Excel (XLSX)')).bytes);
      const documents = sheetRows(xl.getWorksheet('Документы'));
      expect(documents.length === docs.length + 2, `the documents sheet holds ${documents.length} rows`);
      const sheetSum = documents.slice(1, -1).reduce((s, r) => s + Number(r[4]), 0);
      expect(sheetSum === docs.reduce((s, o) => s + Number(o.summ), 0) && documents.at(-1)[4] === sheetSum, `the documents sheet sums ${sheetSum}`);
      expect(sheetRows(xl.getWorksheet('Позиции')).length === lines.length + 1, 'the lines sheet');
    },
  ],
  [
    'fuel dispensed lists the pours of both days with their totals and exports them',
    async () => {
      await page.goto(core.url('/fuel_sale/'));
      await page.getByTestId('fuel-sale-report').waitFor({ timeout: 60000 });
      await chooseRange(new Date(yesterday.getFullYear(), yesterday.getMonth(), yesterday.getDate()), new Date(today.getFullYear(), today.getMonth(), today.getDate(), 23, 59));
      const totals = page.getByTestId('fuel-sale-totals');
      const pours = day.stored.flatMap((o) => o.items).filter((i) => i.fueling_order);
      const litres = pours.reduce((s, i) => s + Number(i.fueling_order.volume), 0);
      await totals.filter({ hasText: `Количество: ${pours.length}` }).waitFor({ timeout: 60000 });
      const text = await totals.innerText();
      expect(blanks(text).includes(`${shown(litres, 2)} л`) && blanks(text).includes(`${shown(litres * FUEL_PRICE, 2)} сум`), `the totals read ${text}`);
      const file = await exportAs('Word (DOCX)');
      expect(file.name === `fuel_sales_${stamp}.docx`, `the file is ${file.name}`);
      const word = await docxText(file.bytes);
      expect(word.includes('Отпуск топлива') && word.includes('Бензин АИ-92') && word.includes('ТРК 1 - Резервуар 92 (1)'), `the Word file: ${word.slice(0, 400)}`);
    },
  ],
  [
    'the dispenser counters set the pump counters beside the database and export CSV with the decimal comma',
    async () => {
      await page.goto(core.url('/fuel_movements/'));
      await page.getByTestId('fuel-movements-report').waitFor({ timeout: 60000 });
      const measured = await pump.nozzle(1);
      const row = page.getByTestId(`counter-${ids.nozzle}`);
      await row.waitFor({ timeout: 60000 });
      // The open shift's database volume is the contract pour of 4.5 l; the pump's total counter
      // holds both pours; this pump's protocol keeps no shift counter, so the difference is unknown.
      const totalLitres = (measured.total_volume ?? 1450) / 100;
      await row.filter({ hasText: '4,50 л' }).filter({ hasText: `${totalLitres.toFixed(2).replace('.', ',')} л /` }).waitFor({ timeout: 60000 });
      expect((await row.getByTestId('counter-diff').innerText()).includes('нет данных'), `the difference reads ${await row.innerText()}`);
      await shot('counters');
      const file = await exportAs('CSV');
      expect(file.name === `fuel_movements_${stamp}.csv`, `the file is ${file.name}`);
      const rows = csvRows(file.bytes);
      expect(rows[0].join('|') === 'Колонка|Адрес шланга|Резервуар|Объём смены (л)|Сумма смены|Общий объём|Общая сумма|Объём БД|Сумма БД|Расхождение (л)|Статус', `header ${rows[0]}`);
      const nozzle = rows.find((r) => r[0] === 'ТРК 1');
      const comma = (n) => String(n).replace('.', ',');
      expect(nozzle?.[7] === '4,5' && nozzle[8] === String(4.5 * FUEL_PRICE) && nozzle[5] === comma(totalLitres), `the nozzle's CSV row: ${nozzle}`);
      expect(nozzle[3] === '' && nozzle[9] === '' && nozzle[10] === 'Online', `the unknown shift figures: ${nozzle}`);
      const tank = rows.find((r) => r[0] === 'Итого: Резервуар 92');
      expect(tank?.[1] === '1' && tank[7] === '4,5', `the tank's total row: ${tank}`);
      expect(rows.at(-1)[0] === 'ИТОГО ПО ВСЕМ', `the last row ${rows.at(-1)}`);
    },
  ],
  [
    'clients and contracts: the client of day one and the contract of day two, the client part as CSV',
    async () => {
      await page.goto(core.url('/client_report/'));
      await page.getByTestId('client-part').waitFor({ timeout: 60000 });
      await pickDay(yesterday);
      const mine = day.stored.filter((o) => onDay(o, yesterday) && o.client?.id === ids.client);
      const sales = mine.filter((o) => o.order_type === 'Sale' || o.order_type === 'SaleDispenser').reduce((s, o) => s + Number(o.summ), 0);
      const row = page.getByTestId('client-report-table').locator('tbody tr', { hasText: 'Ромашка' });
      await row.waitFor({ timeout: 60000 });
      const cells = await row.locator('td').allInnerTexts();
      expect(figure(cells[3]) === mine.length && figure(cells[4]) === sales, `the client row reads ${cells}; the orders give ${mine.length} orders, ${sales}`);
      const file = await exportAs('CSV');
      expect(file.name === `client_report_${stamp}.csv`, `the file is ${file.name}`);
      const csv = csvRows(file.bytes);
      const line = csv.find((r) => r[0] === CLIENT);
      expect(line && line[2] === String(mine.length) && line[3] === String(sales), `the CSV rows ${JSON.stringify(csv)}`);

      await page.getByRole('button', { name: 'Договоры' }).click();
      await page.getByTestId('contract-part').waitFor({ timeout: 60000 });
      await page.getByTestId('contract-part').getByRole('button', { name: 'Сегодня' }).click();
      const contract = page.getByTestId('contract-report-table').locator('tbody tr', { hasText: 'Договор № 7' });
      await contract.waitFor({ timeout: 60000 });
      const c = await contract.locator('td').allInnerTexts();
      const dispensed = day.two.contract;
      // Paid 30 000 of 100 000: a debt of 70 000 and nothing paid beyond what it needs.
      expect(figure(c[5]) === 30000 && figure(c[6]) === 70000 && c[7] === '—' && figure(c[9]) === dispensed, `the contract row reads ${c}; dispensed ${dispensed}`);
    },
  ],
  [
    'product turnover: the quantities of day one, the JSON and the two-sheet workbook',
    async () => {
      await page.goto(core.url('/product_report/'));
      await page.getByTestId('product-report').waitFor({ timeout: 60000 });
      await pickDay(yesterday);
      const lines = day.stored.filter((o) => onDay(o, yesterday)).flatMap((o) => o.items.map((i) => ({ type: o.order_type, i })));
      const qty = (productId, type) => lines.filter((l) => l.i.product?.id === productId && l.type === type).reduce((s, l) => s + Number(l.i.count), 0);
      await page.getByTestId('product-report-table').waitFor({ timeout: 60000 });
      await shot('products');
      const file = await exportAs('JSON');
      expect(file.name === `product_movement_${stamp}.json`, `the file is ${file.name}`);
      const json = JSON.parse(file.bytes.toString('utf8'));
      const lemonade = json.data.find((r) => r.productId === ids.lemonade);
      const water = json.data.find((r) => r.productId === ids.water);
      expect(json.title === 'Обороты по товарам' && json.count === json.data.length, `the JSON head: ${json.title}, ${json.count}`);
      expect(lemonade.saleQty === qty(ids.lemonade, 'Sale') && lemonade.incomeQty === qty(ids.lemonade, 'Income'), `lemonade ${JSON.stringify(lemonade)}`);
      expect(water.saleQty === qty(ids.water, 'Sale') && water.incomeQty === qty(ids.water, 'Income'), `water ${JSON.stringify(water)}`);
      const shownTotal = await page.getByTestId('product-report-total').locator('td').nth(3).innerText();
      expect(figure(shownTotal) === json.data.reduce((s, r) => s + r.incomeQty, 0), `the total row's income reads ${shownTotal}`);
      const xl = await workbook((await exportAs('Excel (XLSX)')).bytes);
      expect(xl.worksheets.map((w) => w.name).join('|') === 'Обороты по товарам|Детализация', `sheets ${xl.worksheets.map((w) => w.name)}`);
      expect(sheetRows(xl.getWorksheet('Детализация')).length === lines.length + 1, 'the detail sheet holds every line of day one');

      // The PDF sets every column's words and figures whole: none is broken over two lines.
      const pieces = await pdfPieces((await exportAs('PDF')).bytes);
      const words = ['Категория', 'Название', 'Единица', 'измерения', 'Приход', 'Продажа', 'Скидка', 'Возврат', 'Расход', 'Списание'];
      const broken = words.filter((w) => !pieces.some((p) => blanks(p).split(/[\s,]+/).includes(w)));
      expect(broken.length === 0, `the PDF breaks the words ${JSON.stringify(broken)}; it sets ${JSON.stringify(pieces.slice(0, 60))}`);
      const sale = shown(lemonade.saleSum, 0);
      expect(pieces.some((p) => blanks(p).includes(sale)), `the PDF has no whole ${sale} of the lemonade's sales: ${JSON.stringify(pieces.slice(0, 80))}`);

      // Every pour that left the tank counts: day two's only pour went under the contract, so the
      // fuel's sales of day two are its 4,5 l, the day closes at its opening less them, and it
      // opens where day one closed.
      const fuelOne = json.data.find((r) => r.productId === ids.fuel);
      expect(fuelOne?.saleQty === 10, `day one's fuel ${JSON.stringify(fuelOne)}`);
      await pickDay(today);
      const [dd, mm, yyyy] = [pad(today.getDate()), pad(today.getMonth() + 1), today.getFullYear()];
      await page.locator('.kv-report-line').getByText(new RegExp(`: ${dd}\\.${mm}\\.${yyyy} `)).waitFor({ timeout: 60000 });
      const fuelRow = page.getByTestId('product-report-table').locator('tbody tr', { hasText: 'Бензин АИ-92' }).first();
      await fuelRow.waitFor({ timeout: 60000 });
      const two = JSON.parse((await exportAs('JSON')).bytes.toString('utf8'));
      const fuel = two.data.find((r) => r.productId === ids.fuel);
      expect(
        fuel?.saleQty === 4.5 && fuel.saleSum === 4.5 * FUEL_PRICE && fuel.startBalance === fuelOne.endBalance && fuel.endBalance === fuel.startBalance - 4.5,
        `day two's fuel, whose one pour was under the contract: ${JSON.stringify(fuel)}; day one closed at ${fuelOne.endBalance}`,
      );
      await fuelRow.getByText('\u22124,50', { exact: true }).first().waitFor({ timeout: 60000 });
    },
  ],
  [
    'the shift report of the first shift shows the money of day one',
    async () => {
      await page.goto(core.url('/shift_report/'));
      await page.getByTestId('shift-report').waitFor({ timeout: 60000 });
      const row = page.locator('table.kv-table tbody tr', { hasText: ids.shifts[0].slice(-8) });
      await row.waitFor({ timeout: 60000 });
      await row.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Отчёт за смену' })).click();
      const detail = page.getByTestId('shift-report-detail');
      await detail.waitFor({ timeout: 60000 });
      const t = day.one;
      const shown = {
        inc: await digitsOf(detail.getByTestId('shift-income').locator('.kv-figure-value')),
        out: await digitsOf(detail.getByTestId('shift-outgoing').locator('.kv-figure-value')),
        net: await digitsOf(detail.getByTestId('shift-net').locator('.kv-figure-value')),
      };
      expect(shown.inc === t.inc && shown.out === t.out && shown.net === t.net, `the shift shows ${JSON.stringify(shown)}, its orders give ${JSON.stringify(t)}`);
      await detail.getByTestId('shift-orders').filter({ hasText: `(${t.count})` }).waitFor({ timeout: 60000 });
      await shot('shift');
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
await s.close();
process.exit(ok ? 0 : 1);
