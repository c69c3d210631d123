// Browser run of the integration tab: the administrator points the till at the fake Integration
// API receiver (tests/fakes, started here on loopback), checks the connection with a wrong and
// then the stored password, opens and closes a shift and follows the events in the journal; an
// event the receiver rejects is shown with its reason and sent again; a period is reconciled with
// its progress pushed to the page.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { endByInput, lineWatcher, runCases, until } from './harness.mjs';
import { startSession } from './session.mjs';

/** The receiver program; its first line is its base URL, and it ends when its input closes. */
async function startReceiver() {
  const exe = process.env.DORVANT_INTEGRATION_RECEIVER ?? new URL('../../build/dorvant-integration-receiver', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-integration-receiver at ${exe}: build it, or set DORVANT_INTEGRATION_RECEIVER`);
  const child = spawn(exe, ['--username', 'acc', '--password', 'pw'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = lineWatcher(child.stdout);
  const url = (await out.wait((l) => l.startsWith('http'), 30000, 'the receiver to listen')).trim();
  const control = async (what, body) => {
    const answer = await fetch(`${url}/_control/${what}`, { method: body ? 'POST' : 'GET', body: body ? JSON.stringify(body) : undefined });
    if (!answer.ok) throw new Error(`receiver control ${what} answered ${answer.status}`);
    return answer.json();
  };
  return {
    url,
    control,
    stop: () => endByInput(child),
  };
}

const receiver = await startReceiver();
const { core, page, artifacts, consoleErrors, logInAdmin, coreCall, close } = await startSession();

async function data(cmd, params) {
  const answer = await coreCall(cmd, params === undefined ? {} : { params });
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}

const tab = () => page.getByTestId('integration-tab');
const journal = () => page.getByTestId('integration-journal');
const outcome = () => page.getByTestId('integration-check-outcome');
const GUARD = 60000;

async function showStatus(caption) {
  await journal().getByTestId('integration-filter').getByRole('button', { name: caption, exact: true }).click();
}

const ok = await runCases([
  [
    'the administrator saves the connection and checks it',
    async () => {
      await logInAdmin();
      await page.goto(core.url('/settings/'));
      await page.getByTestId('settings-tab-integration').click();
      await tab().waitFor({ timeout: 60000 });
      // A fresh till: all seven document types chosen, no password stored.
      const boxes = tab().getByTestId('integration-connection').locator('.kv-checklist input[type="checkbox"]:checked');
      if ((await boxes.count()) !== 7) throw new Error(`the form offers ${await boxes.count()} document types`);
      await page.locator('#integration-url').fill(receiver.url);
      await page.locator('#integration-login').fill('acc');
      await page.locator('#integration-password').fill('wrong');
      await page.getByTestId('integration-check').click();
      await outcome().getByText('Неверный логин или пароль').waitFor({ timeout: GUARD });

      await page.locator('#integration-password').fill('pw');
      await page.getByTestId('integration-enabled').click();
      await page.getByTestId('integration-save').click();
      await page.getByText('Настройки интеграции сохранены').first().waitFor({ timeout: GUARD });
      // The password is write-only: the field is empty again and says one is stored.
      const password = page.locator('#integration-password');
      if ((await password.inputValue()) !== '') throw new Error('the password came back into the form');
      await until(async () => (await password.getAttribute('placeholder')) === '••• сохранён', 'the stored-password placeholder');
      const view = await data('integration_get_settings');
      if (!view.enabled || !view.has_password || view.base_url !== receiver.url || 'password' in view)
        throw new Error(`the core stored ${JSON.stringify(view)}`);

      // With the password field empty the check uses the stored password.
      await page.getByTestId('integration-check').click();
      await outcome().getByText('Связь есть, вход выполнен').waitFor({ timeout: GUARD });
      if ((await outcome().getAttribute('data-ok')) !== 'true') throw new Error('a good check is not shown as ok');
    },
  ],
  [
    'a shift is sent; rejected events show their reason and are sent again',
    async () => {
      // Both shift events are refused. (A refused event whose document later gets an accepted
      // one is superseded, so the opening is sent again first.)
      await receiver.control('reject', { count: 2, message: 'Склад не найден' });
      const shift = await data('open_shift', { data: [] });
      await data('close_shift', { data: [] });

      await showStatus('Отклонено');
      const rows = journal().getByTestId('integration-outbox-row');
      const opened = rows.filter({ hasText: 'открытие смены' });
      const closed = rows.filter({ hasText: 'закрытие смены' });
      for (const row of [opened, closed]) await row.getByText('Склад не найден').waitFor({ timeout: GUARD });
      await page.getByTestId('integration-rejected').getByText('Отклонено: 2').waitFor({ timeout: GUARD });

      // The JSON of a row: what was sent and the receiver's answer.
      await opened.getByRole('button', { name: 'JSON' }).click();
      const detail = page.getByTestId('integration-row-detail');
      await detail.getByText('Ответ получателя').waitFor();
      await detail.getByText(shift.id, { exact: false }).first().waitFor();
      await page.keyboard.press('Escape');
      await detail.waitFor({ state: 'hidden' });

      // One row again from the journal, the rest from the state card.
      await opened.getByRole('button', { name: 'Отправить снова' }).click();
      await opened.waitFor({ state: 'detached', timeout: GUARD });
      await page.getByTestId('integration-retry-failed').click();
      await page.getByText('Снова в очереди: 1').first().waitFor({ timeout: GUARD });
      await journal().getByText('Записей нет').waitFor({ timeout: GUARD });
      const delivered = (events, type) =>
        events.filter((e) => e.type === type && e.data?.shift?.id === shift.id).map((e) => e.verdict);
      await until(async () => {
        const events = await receiver.control('events');
        return ['shift.opened', 'shift.closed'].every((type) => delivered(events, type).join() === 'rejected,accepted');
      }, 'the receiver to take both shift events on their second delivery');

      await showStatus('Отправлено');
      for (const caption of ['открытие смены', 'закрытие смены'])
        await journal().getByTestId('integration-outbox-row').getByText(caption, { exact: true }).first().waitFor({ timeout: GUARD });
      await page.getByTestId('integration-rejected').getByText('Отклонено: 0').waitFor({ timeout: GUARD });
      const sent = await data('integration_list_outbox', { status: 'sent', page: 1, per_page: 20 });
      if (sent.total !== 2) throw new Error(`the outbox holds ${JSON.stringify(sent)}`);
      await journal().getByTestId('integration-pager').getByText('1 / 1 · 2').waitFor({ timeout: GUARD });
      await page.screenshot({ path: join(artifacts, 'integration-journal.png') });
    },
  ],
  [
    'a period is reconciled with its progress',
    async () => {
      // Every window gets the progress: a second bridge connection records the run's steps.
      const seen = page.evaluate(
        ([url]) =>
          new Promise((resolve) => {
            const ws = new WebSocket(url);
            const steps = [];
            ws.onmessage = (m) => {
              const message = JSON.parse(m.data);
              if (message.event !== 'integration-progress') return;
              const payload = message.payload;
              steps.push(payload);
              if (payload.total > 0 && payload.done === payload.total) {
                resolve(steps);
                ws.close();
              }
            };
            ws.onopen = () => document.body.setAttribute('data-progress-listening', '1');
          }),
        [`${core.origin.replace('http', 'ws')}/?token=${core.token}`],
      );
      seen.catch(() => undefined); // a failure below must not leave it unhandled
      await page.locator('body[data-progress-listening="1"]').waitFor();
      // The month so far: one click on this month in the picker's month grid.
      const today = new Date();
      const days = today.getDate();
      await page.getByTestId('integration-period').click();
      const months = page.getByTestId('integration-pick-months');
      await months.locator('.kv-grid-3 button').nth(today.getMonth()).click();
      await page.getByTestId('integration-period-text').getByText(`${days} дн.`).waitFor();
      await page.getByRole('button', { name: 'Готово' }).click();
      await page.getByTestId('integration-period').getByText(`${days} дн.`).waitFor();
      await page.getByTestId('integration-reconcile').click();
      const steps = await seen;
      const last = steps.at(-1);
      if (last.op !== 'reconcile' || last.total !== days || steps.some((s) => s.op !== 'reconcile'))
        throw new Error(`the progress was ${JSON.stringify(steps)}`);
      const summary = page.getByTestId('integration-summary');
      await summary.getByTestId('integration-matched').waitFor({ timeout: GUARD });
      await summary.getByTestId('integration-missing').getByText('Не хватает: 0').waitFor();
      await summary.getByTestId('integration-mismatch').getByText('Расходится: 0').waitFor();
    },
  ],
  [
    'a sale closed while sending was off is queued by the save that turns it on, as the tab says',
    async () => {
      const view = await data('integration_get_settings');
      await data('integration_save_settings', { ...view, enabled: false, password: null, start_date: null });
      const units = await data('get_units');
      const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Напитки', parent_id: null, discount_ids: [] });
      const product = await data('save_product', {
        id: null, name: 'Квас', short_name: 'Квас', product_type: 'Product', unit_id: units[0].id, bar_code: '4780000008001',
        article: '8001', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
      });
      await data('save_price', { product_id: product.id, price_type: 'Sale', value: '4000', start_time: '2020-01-01T00:00:00Z' });
      await data('open_shift', { data: [] });
      const order = await data('add_sale_order', { id: null });
      await data('add_item_to_order', { order_id: order, product_id: product.id, count: '1', price: null });
      await data('close_active_order', { order_id: order, payments: [{ payment_type: 'Cash', summ: '4000', delivery: 0, transaction: '', ticket: '', data: '' }] });
      const queued = async () => (await data('integration_list_outbox', { status: null, page: 1, per_page: 50 })).rows.some((r) => r.document_id === order);
      if (await queued()) throw new Error('a sale closed with sending off was queued');

      await page.goto(core.url('/settings/?tab=integration'));
      await tab().waitFor({ timeout: GUARD });
      // The switch turns only once the stored settings have filled the form (its address shown).
      await until(async () => (await page.locator('#integration-url').inputValue()) !== '', 'the stored settings to fill the form');
      await page.getByTestId('integration-enabled').click();
      await tab().getByText(/Сейчас отправляются документы, проведённые после/).waitFor({ timeout: GUARD });
      await page.getByTestId('integration-save').click();
      await page.getByText('Настройки интеграции сохранены').first().waitFor({ timeout: GUARD });
      await until(queued, 'the sale closed before the save to be queued');
      await until(
        async () => (await receiver.control('events')).some((e) => e.type === 'document.posted' && JSON.stringify(e.data ?? {}).includes(order)),
        'the receiver to get the sale',
      );
    },
  ],
]);

if (consoleErrors.length) console.log(`page errors: ${consoleErrors.join('\n')}`);
await close();
await receiver.stop();
process.exit(ok && consoleErrors.length === 0 ? 0 : 1);
