// The documents report over 100 000 orders, by hand: `node bench/reports.bench.mjs` after a
// build of the core and of dist (DORVANT_HEADLESS, DORVANT_DIST as for the browser runs).
//
// One sale is made through the core's commands, then copied 100 000 times in the database
// (spread over the last 20 days). Measured in Chromium against the real core:
//   - first page: from choosing the period to the documents table showing its first page
//     (the core's command and the render), and the same for the lines tab;
//   - full export: from the menu choice to the saved file, for the documents workbook and the
//     lines' workbook (the rows loaded from the core page by page, as the screens do);
//   - the page's peak JavaScript heap during each step (sampled every 100 ms).
// Prints one JSON line of figures. The orders count can be changed with ORDERS=n.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { startSession } from '../e2e/session.mjs';

const ORDERS = Number(process.env.ORDERS ?? 100000);
const s = await startSession();
const { page, coreCall, core } = s;
page.on('console', (m) => {
  if (m.type() === 'error') console.error(`[page] ${m.text().slice(0, 500)}`);
});

async function data(cmd, params = {}) {
  const answer = await coreCall(cmd, { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer).slice(0, 400)}`);
  return answer.reply.result?.data;
}

function databaseFile(dir = core.dataDir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      const inner = databaseFile(path);
      if (inner) return inner;
    } else if (name === 'korvane_station.db') return path;
  }
  return null;
}
const sql = (statement) => execFileSync('sqlite3', ['-cmd', '.timeout 60000', databaseFile(), statement], { encoding: 'utf8', maxBuffer: 1 << 26 }).trim();
const columns = (table) => sql(`SELECT name FROM pragma_table_info('${table}') ORDER BY cid`).split('\n');

async function seed() {
  await s.logInAdmin();
  const unit = (await data('get_units'))[0];
  const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] });
  const product = await data('save_product', {
    id: null, name: 'Лимонад', short_name: 'Лимонад', product_type: 'Product', unit_id: unit.id, bar_code: '4780000000101', article: '0101',
    group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
  });
  await data('save_price', { product_id: product.id, price_type: 'Sale', value: '12000', start_time: '2020-01-01T00:00:00Z' });
  await data('open_shift', { data: [] });
  const id = await data('add_sale_order', { id: null });
  await data('add_item_to_order', { order_id: id, product_id: product.id, count: '2', price: null });
  await data('close_active_order', { order_id: id, payments: [{ payment_type: 'Cash', summ: '24000', delivery: 0, transaction: '', ticket: '', data: '' }] });

  // Copies of the sale and of its line, each with its own ids, moved over the last 20 days.
  const uuid = "lower(substr(hex(randomblob(16)),1,8)||'-'||substr(hex(randomblob(16)),1,4)||'-4'||substr(hex(randomblob(16)),1,3)||'-a'||substr(hex(randomblob(16)),1,3)||'-'||substr(hex(randomblob(16)),1,12))";
  const moved = sql(`SELECT d_move FROM orders WHERE id = '${id}'`);
  const form = moved.includes('T') ? (moved.endsWith('Z') ? '%Y-%m-%dT%H:%M:%fZ' : '%Y-%m-%dT%H:%M:%f') : '%Y-%m-%d %H:%M:%f';
  const when = `strftime('${form}', 'now', '-' || (m.n % 28800) || ' minutes')`;
  const orderCols = columns('orders');
  const itemCols = columns('order_items');
  const pick = (cols, alias, over) => cols.map((c) => over[c] ?? `${alias}."${c}"`).join(', ');
  sql(`CREATE TABLE bench_map AS WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ${ORDERS})
         SELECT n, ${uuid} AS oid, ${uuid} AS iid FROM seq;
       INSERT INTO orders (${orderCols.map((c) => `"${c}"`).join(', ')})
         SELECT ${pick(orderCols, 'o', { id: 'm.oid', d_created: when, d_move: when })} FROM bench_map m, orders o WHERE o.id = '${id}';
       INSERT INTO order_items (${itemCols.map((c) => `"${c}"`).join(', ')})
         SELECT ${pick(itemCols, 'i', { id: 'm.iid', order_id: 'm.oid' })} FROM bench_map m, order_items i WHERE i.order_id = '${id}';
       DROP TABLE bench_map;`);
  return Number(sql('SELECT COUNT(*) FROM orders'));
}

/** Runs `step` while sampling the page's JavaScript heap; answers its time and the peak. */
async function measured(name, step) {
  console.error(`[bench] ${name}`);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await cdp.send('HeapProfiler.collectGarbage');
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const { metrics } = await cdp.send('Performance.getMetrics');
      peak = Math.max(peak, metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0);
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  const started = performance.now();
  try {
    await step();
  } finally {
    sampling = false;
    await sampler.catch(() => undefined);
  }
  const ms = Math.round(performance.now() - started);
  await cdp.detach().catch(() => undefined);
  return { ms, peak_heap_mb: Math.round(peak / 1048576) };
}

const pad = (n) => String(n).padStart(2, '0');
const localInput = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

/** The range picker of the period bar: the last 21 days to an hour from now. */
async function chooseRange() {
  await page.getByTestId('period-range').click();
  const dialog = page.locator('.kv-period-dialog');
  await dialog.getByLabel('С', { exact: true }).fill(localInput(new Date(Date.now() - 21 * 86400000)));
  await dialog.getByLabel('По', { exact: true }).fill(localInput(new Date(Date.now() + 3600000)));
  await dialog.waitFor({ state: 'hidden', timeout: 15000 });
}

async function exportAs(label) {
  await page.getByRole('button', { name: 'Экспорт' }).locator('visible=true').first().click();
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 900000 }),
    page.getByRole('menuitem', { name: label }).locator('visible=true').first().click(),
  ]);
  await download.path();
  return download.suggestedFilename();
}

const figures = { orders: 0 };
try {
  const seeding = performance.now();
  figures.orders = await seed();
  figures.seed_ms = Math.round(performance.now() - seeding);
  console.error(`[bench] ${figures.orders} orders seeded in ${figures.seed_ms} ms`);
  await page.goto(core.url('/movements_report/'));
  await page.getByTestId('movements-report').waitFor({ timeout: 60000 });
  await page.getByRole('tab', { name: 'Документы' }).click();
  await page.getByTestId('documents-table').waitFor({ timeout: 60000 });
  figures.documents_first_page = await measured('documents_first_page', async () => {
    await chooseRange();
    await page.getByTestId('documents-table').locator('tbody tr').nth(24).waitFor({ timeout: 600000 });
  });
  figures.documents_export_xlsx = await measured('documents_export_xlsx', async () => {
    figures.documents_file = await exportAs('Excel (XLSX)');
  });
  figures.lines_first_page = await measured('lines_first_page', async () => {
    await page.getByRole('tab', { name: 'Позиции' }).click();
    await page.getByTestId('lines-total').filter({ hasText: `(${figures.orders})` }).waitFor({ timeout: 600000 });
  });
  figures.lines_export_xlsx = await measured('lines_export_xlsx', async () => {
    await page.getByTestId('lines-tab').getByRole('button', { name: 'Экспорт' }).click();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 900000 }), page.getByRole('menuitem', { name: 'Excel (XLSX)' }).locator('visible=true').first().click()]);
    await download.path();
    figures.lines_file = download.suggestedFilename();
  });
  const load = execFileSync('cat', ['/proc/loadavg'], { encoding: 'utf8' }).split(' ').slice(0, 3).join(' ');
  figures.load_average = load;
  console.log(JSON.stringify(figures));
} catch (e) {
  console.error(`[bench] failed: ${e?.stack ?? e}`);
  await page.screenshot({ path: join(process.env.DORVANT_ARTIFACTS ?? '/tmp', 'reports-bench-failure.png') }).catch(() => undefined);
  process.exitCode = 1;
} finally {
  await s.close();
}
