// Browser run of the charging-service screens against the real core and the fake charging
// service (tests/fakes/csms_server_main.cpp, started here on loopback): the administrator
// connects the till in the settings tab, registers an EV charger's charge point from the
// dispenser form, logs in to the service, registers and deletes charge points from the list
// (the one bound to the dispenser unbinds it), and on a charge point's card sets a connector's
// price, sends a station command and changes a configuration key, and starts a charge from its
// header with an energy limit; each change is read back from the service; the way out of the
// charging screens leaves the till's own link up.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { endByInput, lineWatcher, runCases, until } from './harness.mjs';
import { startSession } from './session.mjs';

/** The fake service; its first line is its base URL, and it ends when its input closes. */
async function startCsms() {
  const exe = process.env.DORVANT_CSMS_SERVER ?? new URL('../../build/dorvant-csms-server', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-csms-server at ${exe}: build it, or set DORVANT_CSMS_SERVER`);
  const child = spawn(exe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = lineWatcher(child.stdout);
  const url = (await out.wait((l) => l.startsWith('http'), 30000, 'the charging service to listen')).trim();
  /** The service's own record of a path (its envelope's data). */
  const read = async (path) => {
    const answer = await fetch(`${url}${path}`, { headers: { Authorization: 'test' } });
    return answer.status === 200 ? (await answer.json()).data : null;
  };
  /** The first request the service received whose line starts with `prefix`, as its JSON body. */
  const received = async (prefix, what) => {
    const line = await out.wait((l) => l.startsWith(`REQUEST ${prefix}`), GUARD, what);
    return JSON.parse(line.slice(line.indexOf('{')));
  };
  return { url, read, received, stop: () => endByInput(child) };
}

const GUARD = 60000;
const csms = await startCsms();
const { core, page, artifacts, consoleErrors, logInAdmin, coreCall, close } = await startSession();

async function coreData(cmd) {
  const answer = await coreCall(cmd, {});
  if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return answer.reply.result?.data;
}
const card = (identity) => page.locator(`[data-testid="ev-station-card"][data-identity="${identity}"]`);

const ok = await runCases([
  [
    'the administrator connects the till to the charging service',
    async () => {
      await logInAdmin();
      await page.goto(core.url('/settings/'));
      await page.getByTestId('settings-tab-csms').click();
      const tab = page.getByTestId('csms-tab');
      await tab.waitFor({ timeout: 60000 });
      await page.getByTestId('csms-configured').getByText('Не настроен').waitFor();
      await page.getByTestId('csms-enabled').check();
      await page.locator('#csms-url').fill(csms.url);
      await page.locator('#csms-api-key').fill('csms_test_key');
      await page.getByTestId('csms-test').click();
      await page.getByTestId('csms-message').getByText('Подключено к CSMS').waitFor({ timeout: GUARD });
      await page.getByTestId('csms-save').click();
      await page.getByTestId('csms-message').getByText('CSMS интеграция сохранена и подключена').waitFor({ timeout: GUARD });
      await page.locator('[data-testid="csms-status-box"][data-connected="true"]').waitFor({ timeout: GUARD });
      await page.getByTestId('csms-configured').getByText('Настроен', { exact: true }).waitFor();
    },
  ],
  [
    'a new EV charger is registered on the service from the dispenser form',
    async () => {
      await page.goto(core.url('/dispensers/'));
      await page.getByRole('button', { name: 'Добавить колонку' }).first().click();
      const form = page.getByRole('dialog', { name: 'Добавить колонку' });
      await form.locator('#f-dispenser_type').selectOption('EvCharger');
      await form.locator('#f-name').fill('EV Колонка');
      if (!(await form.getByTestId('ev-create-in-csms').isChecked())) throw new Error('the create box starts off');
      // Without an identity the form says so in words and keeps the dialog open; the service's
      // own text never reaches the operator.
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await form.getByText('Укажите идентификатор станции').waitFor({ timeout: GUARD });
      const raw = await page.locator('body').innerText();
      if (/is required/i.test(raw)) throw new Error(`the service's own words reached the page: ${raw.slice(0, 600)}`);
      await form.locator('#f-ev_charge_point_identity').fill('CP-LINK');
      await form.locator('#f-ev_num_connectors').fill('2');
      await form.locator('#f-ev_vendor').fill('Acme');
      await form.getByRole('button', { name: 'Сохранить' }).click();
      await page.getByText('Зарядная станция создана в CSMS').first().waitFor({ timeout: GUARD });
      await page.getByRole('row', { name: /EV Колонка/ }).waitFor({ timeout: GUARD });
      const made = await until(() => csms.read('/api/v1/charge-points/CP-LINK'), 'the service to hold CP-LINK');
      if (made.vendor !== 'Acme' || made.connectors.length !== 2) throw new Error(`the service registered ${JSON.stringify(made)}`);
      const dispensers = await coreData('get_dispensers');
      if (dispensers.find((d) => d.name === 'EV Колонка')?.csms_charge_point_id !== 'CP-LINK')
        throw new Error(`the dispenser was stored as ${JSON.stringify(dispensers)}`);
    },
  ],
  [
    "the sidebar's charging-service entry logs in to the service and opens its charge points with the EV menu",
    async () => {
      await page.goto(core.url('/'));
      const entry = page.getByTestId('sidebar').getByTestId('csms-entry');
      await entry.getByText('EV Зарядка (CSMS)').waitFor({ timeout: GUARD });
      await entry.click();
      const login = page.getByRole('dialog', { name: 'EV Зарядка — CSMS' });
      await login.getByText(`Сервер: ${csms.url}`).waitFor({ timeout: GUARD });
      await login.getByPlaceholder('Введите логин').fill('csms-admin');
      await login.getByPlaceholder('Введите пароль').fill('wrong');
      await login.getByRole('button', { name: 'Войти в CSMS' }).click();
      await login.locator('.kv-field-error').waitFor({ timeout: GUARD });
      await login.getByPlaceholder('Введите пароль').fill('csms-pw');
      await login.getByRole('button', { name: 'Войти в CSMS' }).click();
      await page.getByTestId('ev-stations-page').waitFor({ timeout: GUARD });
      await login.waitFor({ state: 'hidden', timeout: GUARD });
      // The charging mode's own frame: its head, every EV screen in the menu, the way back.
      const sidebar = page.getByTestId('sidebar');
      await sidebar.getByText('CSMS', { exact: true }).waitFor({ timeout: GUARD });
      const items = await sidebar.locator('.kv-menu a').allInnerTexts();
      const want = ['Обзор', 'Станции', 'Транзакции', 'Мониторинг', 'Метки', 'Аналитика', 'API-ключи'];
      if (JSON.stringify(items.map((i) => i.trim())) !== JSON.stringify(want)) throw new Error(`the EV menu lists ${JSON.stringify(items)}`);
      await sidebar.getByTestId('csms-exit').getByText('Выйти из CSMS').waitFor();
      await page.getByTestId('csms-header-state').getByText('Подключено').waitFor({ timeout: GUARD });
      await page.screenshot({ path: join(artifacts, 'ev-csms-mode.png') });
      // The token stays in the core: the page's storage never holds it.
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      if (stored.includes('fake-jwt-token')) throw new Error('the service token reached the page storage');
    },
  ],
  [
    'a charge point is registered and deleted from the list',
    async () => {
      await card('CP-1').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-online-count').getByText('2 / 2').waitFor({ timeout: GUARD });

      await page.getByTestId('ev-stations-add').click();
      await page.getByTestId('ev-add-id').fill('  CP-NEW ');
      await page.getByTestId('ev-add-vendor').fill('Acme');
      await page.getByTestId('ev-add-connectors').fill('3');
      await page.getByTestId('ev-add-save').click();
      await card('CP-NEW').waitFor({ timeout: GUARD });
      const made = await until(() => csms.read('/api/v1/charge-points/CP-NEW'), 'the service to hold CP-NEW');
      if (made.vendor !== 'Acme' || made.model !== null || made.connectors.length !== 3)
        throw new Error(`the service registered ${JSON.stringify(made)}`);

      await card('CP-NEW').getByTestId('ev-station-delete').click();
      const dialog = page.getByTestId('ev-delete-dialog');
      await dialog.getByText('Вы уверены, что хотите удалить станцию CP-NEW?').waitFor();
      await page.getByTestId('ev-delete-confirm').click();
      await page.getByText('Станция CP-NEW успешно удалена').first().waitFor({ timeout: GUARD });
      await card('CP-NEW').waitFor({ state: 'detached', timeout: GUARD });
      await until(async () => (await csms.read('/api/v1/charge-points/CP-NEW')) === null, 'the service to drop CP-NEW');

      // A charge point with a dispenser bound to it: the dialog names the dispenser, and the
      // deletion leaves the dispenser unbound.
      await card('CP-LINK').getByTestId('ev-station-delete').click();
      await page.getByTestId('ev-delete-linked').getByText('EV Колонка').waitFor({ timeout: GUARD });
      await page.getByTestId('ev-delete-linked').getByText('При удалении привязка будет автоматически снята.').waitFor();
      await page.getByTestId('ev-delete-confirm').click();
      await card('CP-LINK').waitFor({ state: 'detached', timeout: GUARD });
      await until(async () => {
        const dispensers = await coreData('get_dispensers');
        const unbound = dispensers.find((d) => d.name === 'EV Колонка');
        return unbound && unbound.csms_charge_point_id === null;
      }, 'the dispenser to be unbound');
    },
  ],
  [
    "a charge point's card sets a price, sends a command and changes a configuration key",
    async () => {
      await card('CP-1').click();
      await page.getByTestId('ev-station-identity').getByText('CP-1').waitFor({ timeout: GUARD });
      // The running transactions come first; the prices are a tab further.
      await page.getByTestId('ev-tab-pricing').click();
      const pricing = page.locator('[data-testid="ev-pricing-card"][data-connector="1"]');
      await pricing.getByTestId('ev-pricing-price').getByText('1 500 сум').waitFor({ timeout: GUARD });
      await pricing.getByTestId('ev-pricing-edit').click();
      await page.getByTestId('ev-pricing-input').fill('1234.5');
      await page.getByTestId('ev-pricing-save').click();
      await page.getByText('Тарификация обновлена').waitFor({ timeout: GUARD });
      await until(async () => {
        const point = await csms.read('/api/v1/charge-points/CP-1');
        return point?.connectors.find((c) => c.connector_id === 1)?.price_per_kwh === 123450;
      }, 'the service to hold the new price');
      await pricing.getByTestId('ev-pricing-price').getByText('1 234,5 сум').waitFor({ timeout: GUARD });

      await page.getByTestId('ev-tab-commands').click();
      await page.getByRole('button', { name: 'Очистить кэш' }).click();
      await page.getByTestId('ev-command-outcome').getByText('Очистить кэш: Accepted').waitFor({ timeout: GUARD });

      await page.getByTestId('ev-tab-configuration').click();
      const key = page.locator('[data-testid="ev-config-key"][data-key="HeartbeatInterval"]');
      await key.getByTestId('ev-config-value').getByText('300').waitFor({ timeout: GUARD });
      await key.getByTestId('ev-config-edit').click();
      await key.getByTestId('ev-config-input').fill('60');
      await key.getByTestId('ev-config-input').press('Enter');
      await page.getByTestId('ev-command-outcome').getByText('HeartbeatInterval: Accepted').waitFor({ timeout: GUARD });
      await key.getByTestId('ev-config-value').getByText('60', { exact: true }).waitFor({ timeout: GUARD });
      await page.screenshot({ path: join(artifacts, 'ev-station.png') });
    },
  ],
  [
    "the charge point's header starts a charge with an energy limit at the service",
    async () => {
      const start = page.locator('[data-testid="ev-station-start"]:not([disabled])');
      await start.waitFor({ timeout: GUARD });
      await start.click();
      const dialog = page.getByTestId('ev-start-dialog');
      await dialog.getByText('Удалённый старт зарядки').waitFor({ timeout: GUARD });
      await dialog.getByTestId('ev-start-id-tag').fill('TAG-E2E');
      await dialog.getByTestId('ev-start-connector').selectOption('2');
      await dialog.getByTestId('ev-start-limit').selectOption('energy');
      await dialog.getByTestId('ev-start-value').fill('12.5');
      await dialog.getByTestId('ev-start-confirm').click();
      await page.getByTestId('ev-start-outcome').getByText('Команда старта принята: Accepted').waitFor({ timeout: GUARD });
      const body = await csms.received('POST /api/v1/charge-points/CP-1/remote-start', 'the remote start to reach the service');
      const want = { id_tag: 'TAG-E2E', connector_id: 2, limit_type: 'energy', limit_value: 12.5 };
      if (JSON.stringify(body) !== JSON.stringify(want)) throw new Error(`the service was asked ${JSON.stringify(body)}`);
      await dialog.waitFor({ state: 'hidden', timeout: GUARD });
      await page.screenshot({ path: join(artifacts, 'ev-station-start.png') });
    },
  ],
  [
    "the sidebar's way out ends the service's session and comes back to the till's login, whose frame is the till's again",
    async () => {
      await page.getByTestId('sidebar').getByTestId('csms-exit').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: GUARD });
      await logInAdmin();
      const entry = page.getByTestId('sidebar').getByTestId('csms-entry');
      await entry.waitFor({ timeout: GUARD });
      const mode = await page.evaluate(() => JSON.parse(localStorage.getItem('settings-storage') ?? '{}')?.state?.data?.appMode);
      if (mode !== 'fuel') throw new Error(`after the way out the mode is ${mode}`);
      // Only the screens' login ended: the till's own link with the stored key is up, and the
      // sidebar's entry says so.
      const status = (await coreCall('csms_get_status', {}))?.reply;
      if (!status?.connected) throw new Error(`after the way out the till's link is ${JSON.stringify(status)}`);
      await page.locator('[data-testid="csms-entry"].kv-csms-entry-on').waitFor({ timeout: GUARD });
      if ((await entry.innerText()).includes('Сервер недоступен')) throw new Error('the entry says the server is away');
      await page.screenshot({ path: join(artifacts, 'ev-after-exit.png') });
    },
  ],
]);

if (consoleErrors.length) console.log(`page errors: ${consoleErrors.join('\n')}`);
await close();
await csms.stop();
process.exit(ok && consoleErrors.length === 0 ? 0 : 1);
