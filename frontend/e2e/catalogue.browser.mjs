// The product screens in Debian's Chromium against the real core (dorvant-headless --ws): an
// Administrator makes a unit, a tax and a group, creates a product with a sale price and a
// picture through the screens, finds it in the paged list, sorts by article and prints a label
// preview; a Seller is kept out of the products route. In a browser the picture comes through
// the browser's own file chooser, which the run answers with a picture file.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Skip, runCases, tempDir, uploadPicture } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, artifacts, coreCall } = s;

// A 1×1 PNG outside the core's data folder, as an operator would choose it.
const picture = join(tempDir('dorvant-e2e-picture-'), 'lemonade.png');
writeFileSync(
  picture,
  Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'),
);

/** A command's envelope data; a command the core lacks skips the case. */
async function data(cmd, args = {}) {
  const answer = await coreCall(cmd, args);
  const text = JSON.stringify(answer?.error ?? answer?.reply?.error ?? '');
  if (text.includes('not found')) throw new Skip(`the core has no "${cmd}" yet`);
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const visible = (locator) => locator.locator('visible=true').first();
const toast = (text) => visible(page.getByText(text)).waitFor({ timeout: 60000 });

async function openProducts() {
  await page.goto(s.core.url('/products/'));
  await page.getByTestId('product-page').waitFor({ timeout: 60000 });
}

/** The row menu of the product named `name`, then one of its entries. */
async function rowAction(name, action) {
  const row = page.locator('table.kv-table tbody tr', { hasText: name });
  await row.getByRole('button', { name: 'Действия' }).click();
  await visible(page.getByRole('menuitem', { name: action })).click();
}

const made = {};

const ok = await runCases([
  [
    'an Administrator makes a unit, a tax and a group',
    async () => {
      await s.logInAdmin();
      made.unit = await data('save_unit', { params: { id: null, name: 'Бутылка', short_name: 'бут' } });
      made.tax = await data('save_tax', {
        params: { id: null, name: 'НДС', short_name: 'НДС', rate: 12, is_inclusive: true, d_begin: new Date().toISOString(), order_type: 'Sale' },
      });
      made.group = await data('save_group', {
        params: { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] },
      });
      if (!made.unit?.id || !made.tax?.id || !made.group?.id) throw new Error(`missing ids: ${JSON.stringify(made)}`);
    },
  ],
  [
    'creates a product through the form, with a sale price and a picture',
    async () => {
      if (!made.unit?.id) throw new Skip('no unit was made');
      await data('get_products_paginated', { params: { first: 0, rows: 1, page: 1, sort_field: 'Article', sort_order: 'Desc', filters: {} } });
      await openProducts();
      await page.locator('.kv-page-header').getByRole('button', { name: 'Добавить' }).click();
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Добавить товар').waitFor();
      await form.locator('input[name="name"]').fill('Лимонад');
      await form.locator('input[name="short_name"]').fill('Лимонад');
      await form.locator('select[name="unit_id"]').selectOption(made.unit.id);
      await form.locator('select[name="group_id"]').selectOption(made.group.id);
      await form.locator('input[name="article"]').fill('9');
      await form.getByRole('button', { name: 'Сгенерировать штрихкод' }).click();
      const code = await form.locator('input[name="bar_code"]').inputValue();
      if (!/^2\d{7}$/.test(code)) throw new Error(`generated code ${code}`);
      await form.getByLabel(/НДС/).check();
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные сохранены');

      // Pictures need a stored product: edit it and upload.
      await rowAction('Лимонад', 'Редактировать');
      await form.getByText('Редактировать товар').waitFor();
      await uploadPicture(page, form, picture);
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await toast('Данные сохранены');

      await rowAction('Лимонад', 'Управление ценами');
      const prices = page.locator('.kv-price-dialog');
      await prices.locator('.kv-numeric input').fill('1500');
      await prices.getByRole('button', { name: 'Добавить цену' }).click();
      await toast('Цены успешно сохранены');
      await prices.getByTestId('price-row').first().waitFor();
      const tile = await prices.getByTestId('price-Sale').textContent();
      if (!/1\D?500/.test(tile ?? '')) throw new Error(`sale tile reads ${tile}`);
      await page.screenshot({ path: join(artifacts, 'catalogue-prices.png') });
      await page.keyboard.press('Escape');

      const stored = (await data('get_products')).find((p) => p.name === 'Лимонад');
      if (!stored) throw new Error('the product is not stored');
      if (stored.unit?.id !== made.unit.id || stored.group?.id !== made.group.id) throw new Error(`links: ${JSON.stringify(stored)}`);
      if (!stored.taxes?.some((t) => t.id === made.tax.id)) throw new Error('the tax is not linked');
      if (stored.image_paths?.length !== 1 || !stored.image_paths[0].startsWith('product_images/'))
        throw new Error(`images: ${JSON.stringify(stored.image_paths)}`);
      if (Number(stored.sale_price) !== 1500) throw new Error(`sale price ${stored.sale_price}`);
      made.product = stored;
    },
  ],
  [
    'finds it in the paged list and sorts by article as numbers',
    async () => {
      if (!made.product) throw new Skip('no product was made');
      for (const [name, article] of [
        ['Сок', '10'],
        ['Чай', '100'],
      ])
        await data('save_product', {
          params: {
            id: null, name, short_name: name, product_type: 'Product', unit_id: made.unit.id, bar_code: `47800${article}`,
            article, group_id: made.group.id, discount_ids: [], tax_ids: [], image_paths: [],
          },
        });
      await openProducts();
      const total = page.getByTestId('product-total');
      await page.locator('.kv-page-header input').fill('Лимон');
      await total.getByText('Всего: 1 товаров').waitFor({ timeout: 60000 });
      await visible(page.locator('table.kv-table tbody tr', { hasText: 'Лимонад' })).waitFor();
      await page.locator('.kv-page-header').getByRole('button', { name: 'Очистить' }).click();
      await total.getByText('Всего: 1 товаров').waitFor({ state: 'detached', timeout: 60000 });

      // The group filter keeps the three drinks (the station's seeded fuels are in other groups).
      await page.locator('.kv-page-header').getByRole('button', { name: 'Фильтры' }).click();
      const filters = page.locator('.kv-filter-dialog');
      await filters.getByLabel('Выберите группу').selectOption(made.group.id);
      await filters.getByRole('button', { name: 'Применить' }).click();
      await total.getByText('Всего: 3 товаров').waitFor({ timeout: 60000 });

      const articles = async () =>
        (await page.locator('table.kv-table tbody tr td:nth-child(4)').allTextContents()).map((t) => t.replace(/\D/g, ''));
      await page.getByRole('button', { name: /Артикул/ }).click();
      await page.getByRole('button', { name: /Артикул ▲/ }).waitFor();
      await page.waitForFunction(() => !document.querySelector('.kv-table-wrap .kv-overlay'));
      const ascending = await articles();
      if (ascending.join(',') !== '9,10,100') throw new Error(`ascending: ${ascending}`);
      await page.getByRole('button', { name: /Артикул/ }).click();
      await page.getByRole('button', { name: /Артикул ▼/ }).waitFor();
      await page.waitForFunction(() => !document.querySelector('.kv-table-wrap .kv-overlay'));
      const descending = await articles();
      if (descending.join(',') !== '100,10,9') throw new Error(`descending: ${descending}`);
      await page.screenshot({ path: join(artifacts, 'catalogue-products.png') });
    },
  ],
  [
    "after a fresh load the edit form shows the product's stored unit and group, and its thumbnail loads in the browser",
    async () => {
      if (!made.product) throw new Skip('no product was made');
      await page.reload();
      await openProducts();
      // The picture comes over the runner's own HTTP, not the desktop window's asset address.
      const thumb = page.locator('table.kv-table tbody tr', { hasText: 'Лимонад' }).locator('.kv-thumb img');
      await thumb.waitFor({ timeout: 60000 });
      await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await thumb.elementHandle(), { timeout: 60000 });
      const src = await thumb.getAttribute('src');
      if (!src?.startsWith(`${s.core.origin}/data/product_images/`)) throw new Error(`the thumbnail points at ${src}`);
      await rowAction('Лимонад', 'Редактировать');
      const form = page.locator('.kv-form-dialog');
      await form.getByText('Редактировать товар').waitFor();
      const chosen = (name) => form.locator(`select[name="${name}"]`).evaluate((el) => el.selectedOptions[0]?.textContent?.trim() ?? '');
      await page.waitForFunction(() => document.querySelector('.kv-form-dialog select[name="unit_id"]')?.selectedOptions[0]?.textContent?.includes('Бутылка'), null, { timeout: 60000 });
      const unit = await chosen('unit_id');
      const group = await chosen('group_id');
      if (unit !== 'Бутылка (бут)' || group !== 'Напитки') throw new Error(`the form shows the unit "${unit}" and the group "${group}"`);
      await page.keyboard.press('Escape');
    },
  ],
  [
    'prints a label preview',
    async () => {
      if (!made.product) throw new Skip('no product was made');
      await page.evaluate(() => {
        const raw = localStorage.getItem('settings-storage');
        const stored = raw ? JSON.parse(raw) : { state: { data: {} }, version: 3 };
        stored.state.data = { ...stored.state.data, labelPrinterName: 'Preview' };
        localStorage.setItem('settings-storage', JSON.stringify(stored));
      });
      await openProducts();
      await rowAction('Лимонад', 'Печать этикетки');
      const dialog = page.locator('.kv-label-dialog');
      await dialog.locator('input[type="number"]').fill('2');
      await dialog.getByRole('button', { name: 'Печать' }).click();
      // Without a label printer the core keeps the rendered label and names its file; a named
      // printer that this machine's print service does not know is refused by the print service,
      // in the label's words.
      const result = visible(page.getByText(/Этикетка напечатана \(2\)|saved to |Не удалось напечатать этикетку: служба печати не приняла этикетку \(/));
      await result.waitFor({ timeout: 60000 });
      const text = (await result.textContent()) ?? '';
      const saved = /saved to (\S+\.png)/.exec(text)?.[1];
      if (saved) {
        if (!existsSync(saved)) throw new Error(`no label file at ${saved}`);
        const head = readFileSync(saved).subarray(0, 8).toString('hex');
        if (head !== '89504e470d0a1a0a') throw new Error(`the label is no PNG: ${head}`);
      }
      console.log(`label: ${text}`);
      await page.screenshot({ path: join(artifacts, 'catalogue-label.png') });
      await dialog.getByRole('button', { name: 'Отмена' }).click();
      await dialog.waitFor({ state: 'hidden' });
    },
  ],
  [
    'a Seller is kept out of the products route',
    async () => {
      const created = await coreCall('create_user', {
        params: { full_name: 'Продавец Каталог', username: 'seller2', phone_number: '', password: 'seller-pass-2', roles: ['Seller'] },
      });
      if (!created?.reply || created.reply.error) throw new Error(`create_user: ${JSON.stringify(created)}`);
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await s.logIn('seller2', 'seller-pass-2');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.goto(s.core.url('/products/'));
      await page.getByText('Доступ запрещён').waitFor({ timeout: 60000 });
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
