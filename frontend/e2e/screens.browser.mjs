// Every list and report screen at the widths of a till's monitor (1024, 1280 and 1920 px) in
// Debian's Chromium against the real core, over a small station: a taxed product and a plain one
// sold in a shift, a client, a dispenser on a pump simulator. On each screen at each width: each
// record set is shown once (a table on wide windows, never the table and its cards together),
// every control lies inside the window, and every figure and date is in the one form of the
// interface language (the sale's 39 600 is never "39,600" or "39600", no date is "12/28/2026" or
// "5:55 AM"), and no money has its tax added again (the sale's 39 600 holds its 3 600 of tax, so
// no screen says 43 200). A screenshot of each goes to the artefacts (screens/<width>/<screen>.png).
// In Russian and in Uzbek at each width: a contract bought for 3 000 000 of budget and 440 l at
// 12 500, paid 8 500 000 and signed, then priced at 12 375, shows on its card what its quotas were
// bought for (5 500 000) beside what is left of them (5 445 000), its renewal button beside its
// status badges; the dispenser counters and the fuel sale screens write their units and money in
// the screen's language.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { runCases, setLanguage, startPumpSim } from './harness.mjs';
import { startSession } from './session.mjs';

const s = await startSession();
const { page, core, artifacts, data } = s;
const pump = await startPumpSim(['--protocol', 'Sanki', '--nozzles', '1', '--price', '12500', '--rate', '50']);
const WIDTHS = [
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];

const expect = (ok, message) => {
  if (!ok) throw new Error(message);
};

// The sale: 1 × 30 000 with 12 % on top (33 600, of it 3 600 tax) and 2 × 3 000, paid 39 600.
const OIL = { name: 'Масло моторное', price: 30000 };
const WATER = { name: 'Вода питьевая', price: 3000 };
const CLIENT = 'ООО «Ромашка»';
/** The figures of the sale that a screen may show, each only in the one money form. */
const AMOUNTS = [39600, 33600, 30000, 3600, 6000];
/** What a screen shows when it adds the tax to money that already holds it. */
const DOUBLED = [39600 + 3600, 33600 + 3600];
const NBSP = '\u00a0';
const CONTRACT = 'Автопарк «Ромашка»';
/** The words of each interface language the contract and unit checks look for. */
const LANGS = [
  {
    lang: 'ru', actions: 'Действия', details: 'Просмотреть детали', dialog: 'Детали договора', payments: 'Оплаты', bought: 'куплено',
    left: 'осталось', litre: 'л', money: 'сум', foreign: [/\bL\b/, /so.m/, /\bl\b/],
  },
  {
    lang: 'uz', actions: 'Amallar', details: "Tafsilotlarni ko'rish", dialog: 'Shartnoma tafsilotlari', payments: "To'lovlar",
    bought: 'sotib olingan', left: 'qolgan', litre: 'l', money: "so'm", foreign: [/\bL\b/, /(?<![А-Яа-яЁё])сум(?![А-Яа-яЁё])/, /\d\s?л(?![А-Яа-яЁё])/],
  },
];
const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, NBSP);

/** Screens with what shows that they are ready: a seeded record, or their own element. */
const SCREENS = [
  ['products', '/products/', OIL.name],
  ['units', '/units/', 'Штука'],
  ['groups', '/groups/', 'Масла'],
  ['taxes', '/taxes/', 'НДС'],
  ['marks', '/marks/', null],
  ['discounts', '/discounts/', null],
  ['clients', '/clients/', CLIENT],
  ['cards', '/cards/', null],
  ['contracts', '/contracts/', null],
  ['users', '/user/', 'admin'],
  ['dispensers', '/dispensers/', 'ТРК 1'],
  ['tanks', '/tanks/', 'Резервуар 92'],
  ['ports', '/dispenser_ports/', null],
  ['cameras', '/cameras/', null],
  ['tank-monitoring', '/tank_monitoring/', 'Резервуар 92'],
  ['shifts', '/shift/', null],
  ['orders', '/orders/', grouped(39600)],
  ['reports', '/reports/', null],
  ['summary', '/summary/', null],
  ['shift-report', '/shift_report/', null],
  ['product-report', '/product_report/', null],
  ['movements', '/movements_report/', null],
  ['fuel-movements', '/fuel_movements/', null],
  ['fuel-sale', '/fuel_sale/', null],
  ['client-report', '/client_report/', null],
  ['settings-general', '/settings/?tab=general', null],
  ['settings-printing', '/settings/?tab=printing', null],
  ['settings-monitoring', '/settings/?tab=monitoring', null],
  ['settings-device', '/settings/?tab=device', null],
  ['settings-sync', '/settings/?tab=sync', null],
  ['settings-csms', '/settings/?tab=csms', null],
  ['settings-integration', '/settings/?tab=integration', null],
];

/** Waits until the screen has drawn: its record when named, and no loading placeholder left. */
async function settled(ready) {
  await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
  if (ready) await page.locator('.kv-screen-area').getByText(ready).first().waitFor({ timeout: 60000 });
  await page.waitForFunction(
    () => {
      const area = document.querySelector('.kv-screen-area');
      if (!area || area.querySelector('.kv-skeleton, .kv-overlay, .p-skeleton, .pi-spin')) return false;
      return !/Загрузка\.\.\.|Yuklanmoqda\.\.\./.test(area.textContent ?? '') && (area.textContent ?? '').trim().length > 0;
    },
    null,
    { timeout: 60000 },
  );
}

/** What breaks the screen's form, as lines (none when it is sound). */
function faults() {
  return page.evaluate(
    ({ amounts, doubled, nbsp }) => {
      const out = [];
      const shown = (el) => {
        const r = el.getBoundingClientRect();
        if (r.width < 2 || r.height < 2) return false;
        const st = getComputedStyle(el);
        return st.visibility !== 'hidden' && st.display !== 'none' && Number(st.opacity) > 0;
      };
      const name = (el) => el.getAttribute('aria-label') || el.textContent?.trim().slice(0, 30) || el.tagName.toLowerCase();

      // Each record set once: an entity list is its table or its cards, never both.
      for (const wrap of document.querySelectorAll('.kv-table-wrap')) {
        const views = [...wrap.querySelectorAll(':scope > table, :scope > .kv-table-x, :scope > .kv-table-cards')].filter(shown);
        if (views.length > 1) out.push(`a list shows its records twice (${views.map((v) => v.className).join(' and ')})`);
      }

      // Every control inside the window; one inside a box that scrolls sideways counts by that box.
      const width = document.documentElement.clientWidth;
      const area = document.querySelector('.kv-screen-area');
      if (area && area.scrollWidth > area.clientWidth + 1) out.push(`the screen is ${area.scrollWidth} px wide in a ${area.clientWidth} px area`);
      if (document.documentElement.scrollWidth > width + 1) out.push(`the page is ${document.documentElement.scrollWidth} px wide in a ${width} px window`);
      const scroller = (el) => {
        for (let p = el.parentElement; p && p !== area; p = p.parentElement) {
          const ox = getComputedStyle(p).overflowX;
          if ((ox === 'auto' || ox === 'scroll' || ox === 'hidden') && p.scrollWidth > p.clientWidth + 1) return p;
        }
        return null;
      };
      for (const c of document.querySelectorAll('button, a[href], input, select, textarea, [role="button"], [role="tab"]')) {
        if (!shown(c) || c.closest('.kv-sidebar, .p-toast, [aria-hidden="true"]')) continue;
        const box = (scroller(c) ?? c).getBoundingClientRect();
        if (box.left < -1 || box.right > width + 1) out.push(`"${name(c)}" stands at x ${Math.round(box.left)}–${Math.round(box.right)} in a ${width} px window`);
      }

      // One form of figures and dates.
      const text = document.body.innerText;
      for (const n of amounts) {
        const digits = String(n);
        const loose = new RegExp(`(?<![\\d.,])${digits.replace(/\B(?=(\d{3})+(?!\d))/g, '[\\s.,\\u00a0\\u202f]?')}(?![\\d]|[.,]\\d{3})`, 'g');
        const form = digits.replace(/\B(?=(\d{3})+(?!\d))/g, nbsp);
        for (const m of text.matchAll(loose)) if (m[0] !== form) out.push(`${n} is written "${m[0]}", not "${form.replace(nbsp, ' ')}"`);
      }
      for (const n of doubled) {
        const loose = new RegExp(`(?<![\\d.,])${String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '[\\s.,\\u00a0\\u202f]?')}(?!\\d)`);
        const m = loose.exec(text);
        if (m) out.push(`the tax is added again to money that holds it: "${m[0]}"`);
      }
      const foreign = [
        [/\b\d{1,2}\/\d{1,2}\/\d{4}\b/, 'a date with slashes'],
        [/\b\d{1,2}:\d{2}(:\d{2})?\s?[AP]M\b/, 'a 12-hour time'],
        [/\bUZS\b/, 'the currency code in place of its unit'],
        [/\b\d{1,3}(,\d{3}){2,}\b/, 'a number grouped by commas'],
      ];
      for (const [pattern, what] of foreign) {
        const m = pattern.exec(text);
        if (m) out.push(`${what}: "${m[0]}"`);
      }
      return [...new Set(out)];
    },
    { amounts: AMOUNTS, doubled: DOUBLED, nbsp: NBSP },
  );
}

const ok = await runCases([
  [
    'set-up: units, a 12 % tax on top, two products, a client, a dispenser on a pump, a sale of 39 600 in an open shift',
    async () => {
      await s.logInAdmin();
      const piece = await data('save_unit', { id: null, name: 'Штука', short_name: 'шт' });
      const litre = await data('save_unit', { id: null, name: 'Литр', short_name: 'л' });
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Масла', parent_id: null, discount_ids: [] });
      const tax = await data('save_tax', { id: null, name: 'НДС', short_name: 'НДС', rate: 12, is_inclusive: false, d_begin: '2020-01-01T00:00:00Z', order_type: 'Sale' });
      const product = async (p, code, taxes) => {
        const made = await data('save_product', {
          id: null, name: p.name, short_name: p.name, product_type: 'Product', unit_id: piece.id, bar_code: code, article: code.slice(-4),
          group_id: group.id, discount_ids: [], tax_ids: taxes, image_paths: [],
        });
        await data('save_price', { product_id: made.id, price_type: 'Sale', value: String(p.price), start_time: '2020-01-01T00:00:00Z' });
        return made;
      };
      const oil = await product(OIL, '4780000007001', [tax.id]);
      const water = await product(WATER, '4780000007002', []);
      const fuel = await data('save_product', {
        id: null, name: 'Бензин АИ-92', short_name: 'АИ-92', product_type: 'FuelLiquid', unit_id: litre.id, bar_code: '4780000007003',
        article: '7003', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: fuel.id, price_type: 'Sale', value: '12500', start_time: '2020-01-01T00:00:00Z' });
      const tank = await data('save_tank', {
        id: null, name: 'Резервуар 92', protocol: null, address: null, server_address: null, server_port: null, port_name: null,
        port_speed: null, product_id: fuel.id, balance: '12000', volume_max: '20000',
      });
      const port = await data('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: pump.port, port_speed: 9600 });
      const dispenser = await data('save_dispenser', {
        id: null, name: 'ТРК 1', base_address: 1, port_id: port.id, camera_id: null, state: 'Active', dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null, max_single_volume: '60',
      });
      await data('save_nozzle', { id: null, address: 1, dispenser_id: dispenser.id, tank_id: tank.id });
      const client = await data('save_client', { id: null, client_type: 'Juridical', name: CLIENT, name_short: 'Ромашка', login: 'romashka', password: 'x' });
      await data('open_shift', { data: [] });
      const order = await data('add_sale_order', { id: client.id });
      let current = null;
      for (const [p, count] of [[oil, 1], [water, 2]]) [current] = await data('add_item_to_order', { order_id: order, product_id: p.id, count: String(count), price: null });
      expect(Number(current.summ) === 39600, `the sale comes to ${current.summ}, not 39 600`);
      await data('close_active_order', {
        order_id: order, payments: [{ payment_type: 'Cash', summ: '39600', delivery: 0, transaction: '', ticket: '', data: '' }],
      });
      // The fleet contract: bought, paid and signed, then the fuel's price moves.
      const contract = await data('save_contract', {
        id: null, device_id: '', client_id: client.id, name: CONTRACT, contract_name: 'Договор № 12', d_begin: '2026-01-01T00:00:00Z',
        d_end: '2030-12-31T00:00:00Z', limit_amount: '3000000', created_at: '', updated_at: '', deleted_at: null, version: 1,
      });
      await data('save_contract_product', {
        id: null, device_id: '', contract_id: contract.id, product_id: fuel.id, article: 7003, count: '440', discount_id: null, created_at: '',
        updated_at: '', deleted_at: null, version: 1,
      });
      await data('add_payment_to_contract', { contract_id: contract.id, payment_type: 'Cash', summ: '8500000', transaction: '', data: '' });
      const signed = await data('sign_contract', { contract_id: contract.id });
      expect(signed.status === 'Active' && Number(signed.contract_price) === 8500000, `the signed contract: ${JSON.stringify(signed)}`);
      await data('save_price', { product_id: fuel.id, price_type: 'Sale', value: '12375', start_time: '2021-01-01T00:00:00Z' });
    },
  ],
  ...WIDTHS.map(({ width, height }) => [
    `at ${width} px every list and report screen shows each record set once, inside the window, in one form of figures and dates`,
    async () => {
      await page.setViewportSize({ width, height });
      const folder = join(artifacts, 'screens', String(width));
      mkdirSync(folder, { recursive: true });
      const found = [];
      for (const [name, path, ready] of SCREENS) {
        await page.goto(core.url(path));
        await settled(ready);
        await page.screenshot({ path: join(folder, `${name}.png`), fullPage: true });
        for (const fault of await faults()) found.push(`${name}: ${fault}`);
      }
      expect(found.length === 0, `at ${width} px:\n${found.join('\n')}`);
    },
  ]),
  ...WIDTHS.flatMap(({ width, height }) =>
    LANGS.map((L) => [
      `at ${width} px in ${L.lang} the signed contract shows what was bought beside what is left, its renewal beside its badges; the counters and fuel sale screens carry their units in the screen's language`,
      async () => {
        await page.setViewportSize({ width, height });
        await setLanguage(page, L.lang);
        try {
          const money = (n) => grouped(n);
          const folder = join(artifacts, 'screens', String(width));
          mkdirSync(folder, { recursive: true });
          await page.goto(core.url('/contracts/'));
          await settled(CONTRACT);
          const item = page.locator('.kv-screen-area').locator('tr, .kv-table-cards > *', { hasText: CONTRACT }).locator('visible=true').first();
          await item.getByRole('button', { name: L.actions }).click();
          await page.getByRole('menuitem', { name: L.details }).locator('visible=true').first().click();
          const dialog = page.getByRole('dialog', { name: L.dialog });
          await dialog.getByTestId('contract-renew').waitFor({ timeout: 60000 });
          const overlaps = await dialog.getByTestId('contract-head').evaluate((head) => {
            const renew = head.querySelector('[data-testid="contract-renew"]').getBoundingClientRect();
            const box = head.closest('.p-dialog').getBoundingClientRect();
            const out = [];
            if (renew.left < box.left - 0.5 || renew.right > box.right + 0.5) out.push('the renewal button stands outside the dialog');
            for (const badge of head.querySelectorAll('.kv-badge')) {
              const b = badge.getBoundingClientRect();
              if (b.left < renew.right && renew.left < b.right && b.top < renew.bottom && renew.top < b.bottom) out.push(`the renewal button covers "${badge.textContent}"`);
            }
            return out;
          });
          await dialog.getByRole('tab', { name: new RegExp(`^${L.payments}`) }).click();
          const said = async (id) => (await dialog.getByTestId(id).innerText({ timeout: 60000 })).replace(/\s/g, ' ');
          const bought = await said('products-bought');
          const left = await said('products-left');
          const price = await said('price-in-force');
          await page.screenshot({ path: join(folder, `contract-${L.lang}.png`), fullPage: true });
          const plain = (t) => t.replace(/\u00a0/g, ' ');
          const found = [...overlaps];
          if (!plain(bought).includes(`${L.bought} ${plain(money(5500000))}`)) found.push(`the card says ${bought} for what was bought`);
          if (!plain(left).includes(`${L.left} ${plain(money(5445000))}`)) found.push(`the card says ${left} for what is left`);
          if (!plain(price).includes(plain(money(8500000)))) found.push(`the card's price reads ${price}`);
          await page.keyboard.press('Escape');

          // The dispenser counters and the fuel sale: their units and money in the screen's language.
          for (const [name, path, testId] of [['fuel-movements', '/fuel_movements/', 'fuel-movements-report'], ['fuel-sale', '/fuel_sale/', 'fuel-sale-report']]) {
            await page.goto(core.url(path));
            await page.getByTestId(testId).waitFor({ timeout: 60000 });
            await settled(null);
            const text = await page.locator('.kv-screen-area').innerText();
            for (const pattern of L.foreign) {
              const m = pattern.exec(text);
              if (m) found.push(`${name}: "${m[0]}" in ${text.slice(Math.max(0, m.index - 30), m.index + 30).replace(/\s+/g, ' ')}`);
            }
            if (!new RegExp(`\\d ${L.litre}(\\s|$)`).test(text.replace(/\u00a0/g, ' '))) found.push(`${name}: no figure in "${L.litre}"`);
            await page.screenshot({ path: join(folder, `${name}-${L.lang}.png`), fullPage: true });
          }
          expect(found.length === 0, `at ${width} px in ${L.lang}:\n${found.join('\n')}`);
        } finally {
          await setLanguage(page, 'ru');
        }
      },
    ]),
  ),
  [
    'the money of the taxed sale is what the customer paid, 39 600, with its 3 600 of tax shown within it, never added again',
    async () => {
      await page.setViewportSize({ width: 1280, height: 800 });
      const said = async (locator) => (await locator.innerText({ timeout: 60000 })).replace(/\s/g, ' ');
      const money = (n) => grouped(n).replace(NBSP, ' ');
      const visible = (locator) => locator.locator('visible=true').first();

      // The shift's details.
      await page.goto(core.url('/shift/'));
      const row = page.locator('table.kv-table tbody tr').first();
      await row.waitFor({ timeout: 60000 });
      await row.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Просмотреть детали' })).click();
      const details = page.getByTestId('shift-money');
      await details.getByTestId('shift-money-count').getByText('1').waitFor({ timeout: 60000 });
      const incoming = await said(details.getByTestId('shift-money-incoming'));
      const sale = await said(details.getByTestId('shift-money-sale'));
      await page.screenshot({ path: join(artifacts, 'screens', 'taxed-shift-details.png') });
      expect(incoming.includes(money(39600)), `the shift's money in reads ${incoming}`);
      expect(sale.includes(`Налог: ${money(3600)}`) && sale.includes(`С налогом: ${money(39600)}`), `the shift's sale reads ${sale}`);
      await page.keyboard.press('Escape');
      await page.locator('.kv-shift-dialog').waitFor({ state: 'hidden', timeout: 60000 });

      // The documents screen's sale card.
      await page.goto(core.url('/movements_report/'));
      const card = page.getByTestId('type-Sale');
      await card.getByTestId('type-total').waitFor({ timeout: 60000 });
      await page.waitForFunction(() => !/^0$/.test(document.querySelector('[data-testid="type-Sale"] [data-testid="type-total"]')?.textContent ?? '0'), null, { timeout: 60000 });
      const documents = await said(card);
      expect(documents.includes(`Налог: ${money(3600)}`) && documents.includes(`Всего: ${money(39600)}`), `the documents' sale reads ${documents}`);

      // The shift report's money in.
      await page.goto(core.url('/shift_report/'));
      const shift = page.locator('table.kv-table tbody tr').first();
      await shift.waitFor({ timeout: 60000 });
      await shift.getByRole('button', { name: 'Действия' }).click();
      await visible(page.getByRole('menuitem', { name: 'Отчёт за смену' })).click();
      const figure = page.getByTestId('shift-report-detail').getByTestId('shift-income').locator('.kv-figure-value');
      const reported = await said(figure);
      expect(reported.includes(money(39600)), `the shift report's money in reads ${reported}`);
    },
  ],
  [
    'the tax report shows the rate the tax was made with: "12%"',
    async () => {
      await page.setViewportSize({ width: 1280, height: 800 });
      await page.goto(core.url('/summary/'));
      await settled(null);
      const tax = page.getByTestId('tax-report');
      await tax.getByText('НДС').first().waitFor({ timeout: 60000 });
      const text = await tax.innerText();
      expect(/\b12%/.test(text) && !/1200%/.test(text), `the tax report reads ${text}`);
      expect(text.includes(grouped(3600)), `the tax report shows no 3 600 of tax: ${text}`);
    },
  ],
  [
    'in Uzbek the figures say "ming" and "so\'m", never the Russian words',
    async () => {
      await page.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('settings-storage') ?? '{"state":{"data":{}},"version":3}');
        stored.state.data = { ...stored.state.data, lang: 'uz' };
        localStorage.setItem('settings-storage', JSON.stringify(stored));
      });
      const found = [];
      for (const [name, path] of [['summary', '/summary/'], ['orders', '/orders/'], ['products', '/products/'], ['home', '/']]) {
        await page.goto(core.url(path));
        await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
        await page.getByTestId('sidebar').getByText('Asosiy').waitFor({ timeout: 60000 });
        await settled(null);
        const text = await page.locator('.kv-screen-area').innerText();
        const russian = /\bсум\b|\bтыс\b|\bмлн\b/.exec(text);
        if (russian) found.push(`${name}: "${russian[0]}" in ${text.slice(Math.max(0, russian.index - 40), russian.index + 40)}`);
        await page.screenshot({ path: join(artifacts, 'screens', `uz-${name}.png`), fullPage: true });
      }
      await page.evaluate(() => {
        const stored = JSON.parse(localStorage.getItem('settings-storage'));
        stored.state.data.lang = 'ru';
        localStorage.setItem('settings-storage', JSON.stringify(stored));
      });
      expect(found.length === 0, found.join('\n'));
    },
  ],
  [
    'in a plain browser the update dialog says updates come with the desktop program',
    async () => {
      await page.goto(core.url('/'));
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.getByTestId('sidebar').getByText('Проверить обновления').click();
      const error = page.getByTestId('update-error');
      await error.getByText('Обновления приходят с программой кассы').waitFor({ timeout: 60000 });
      expect(!/not found|plugin:updater/.test(await error.innerText()), `the dialog says ${await error.innerText()}`);
      await page.keyboard.press('Escape');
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
