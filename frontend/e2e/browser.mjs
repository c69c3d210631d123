// The real front end in Debian's Chromium against the real core (dorvant-headless --ws):
// login and logout of the seeded administrator, the Russian error of a wrong password, a
// Seller kept out of an Administrator route. Screenshots and timings go to the artefacts.
import { chromium } from 'playwright-core';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CHROMIUM, CHROMIUM_ARGS, Skip, artifactsDir, requireChromium, runCases, secret, startCore, tempDir } from './harness.mjs';

requireChromium();
const dist = process.env.DORVANT_DIST ?? new URL('../dist', import.meta.url).pathname;
const artifacts = artifactsDir();
const adminPassword = secret();
const core = await startCore({
  dist,
  env: { DORVANT_ADMIN_PASSWORD: adminPassword, DORVANT_OPERATOR_PASSWORD: secret() },
});
const context = await chromium.launchPersistentContext(tempDir('dorvant-e2e-profile-'), {
  executablePath: CHROMIUM,
  args: CHROMIUM_ARGS,
  headless: true,
  viewport: { width: 1280, height: 800 },
  locale: 'ru-RU',
});
const page = context.pages()[0] ?? (await context.newPage());
const consoleErrors = [];
page.on('pageerror', (e) => consoleErrors.push(String(e)));
const bench = {};

async function openLogin() {
  await page.goto(core.url('/login/'));
  await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 30000 });
}

async function logIn(username, password) {
  await page.locator('input[name="login"]').fill(username);
  await page.locator('input[name="password"]').fill(password);
  await page.getByRole('button', { name: 'Войти' }).click();
}

/** A core command from the page's own origin over a second bridge connection. */
async function coreCall(cmd, args) {
  return page.evaluate(
    ([url, cmd, args]) =>
      new Promise((resolve) => {
        const ws = new WebSocket(url);
        ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
        ws.onmessage = (m) => {
          resolve(JSON.parse(m.data));
          ws.close();
        };
      }),
    [`${core.origin.replace('http', 'ws')}/?token=${core.token}`, cmd, args],
  );
}

/** The login commands come with the users area; until the core has them, their cases wait. */
let loginCommands = null;
async function requireLoginCommands() {
  if (loginCommands === null) {
    const probe = await coreCall('is_login', {});
    loginCommands = !String(JSON.stringify(probe?.error ?? '')).includes('not found');
  }
  if (!loginCommands) throw new Skip('the core has no login commands yet ("is_login" not found)');
}

const ok = await runCases([
  [
    'the login screen is painted from the build, with the version',
    async () => {
      const started = Date.now();
      await openLogin();
      await page.getByTestId('login-version').getByText('Dorvant · v0.5.6').waitFor({ timeout: 15000 });
      bench.login_painted_ms = await page.evaluate(() => performance.getEntriesByName('dorvant:login-painted')[0]?.startTime ?? -1);
      bench.login_wall_ms = Date.now() - started;
      await page.screenshot({ path: join(artifacts, 'login.png') });
    },
  ],
  [
    'a wrong password shows "Ошибка входа"',
    async () => {
      await openLogin();
      await logIn('admin', 'definitely-wrong');
      await page.getByText('Ошибка входа').first().waitFor({ timeout: 15000 });
      if (await page.getByTestId('main-frame').count()) throw new Error('the main frame opened');
    },
  ],
  [
    'the administrator logs in, sees the main frame and logs out',
    async () => {
      await openLogin();
      await requireLoginCommands();
      await logIn('admin', adminPassword);
      await page.getByTestId('main-frame').waitFor({ timeout: 15000 });
      await page.getByTestId('current-user').waitFor();
      bench.login_to_frame_ms = await page.evaluate(() => {
        const m = performance.getEntriesByName('dorvant:login-submit').at(-1);
        return m ? Math.round(performance.now() - m.startTime) : -1;
      });
      // The active role is the first of the user's roles, in the order of their ids (random
      // seed ids): choose the Administrator's menu the way the operator would.
      await page.getByLabel('Роли').selectOption('Administrator');
      await page.locator('text="Справочники" >> visible=true').first().waitFor();
      await page.screenshot({ path: join(artifacts, 'main-frame.png') });
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 15000 });
      const still = await coreCall('is_login', {});
      if (still?.reply?.result?.data) throw new Error(`the core still has a user: ${JSON.stringify(still)}`);
    },
  ],
  [
    'a Seller is kept out of the settings route',
    async () => {
      await openLogin();
      await requireLoginCommands();
      await logIn('admin', adminPassword);
      await page.getByTestId('main-frame').waitFor({ timeout: 15000 });
      const created = await coreCall('create_user', {
        params: { full_name: 'Продавец Тест', username: 'seller1', phone_number: '', password: 'seller-pass-1', roles: ['Seller'] },
      });
      if (!created?.reply || created.reply.error) throw new Error(`create_user did not make a Seller: ${JSON.stringify(created)}`);
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 15000 });
      await logIn('seller1', 'seller-pass-1');
      await page.getByTestId('main-frame').waitFor({ timeout: 15000 });
      await page.goto(core.url('/settings/'));
      await page.getByText('Доступ запрещён').waitFor({ timeout: 15000 });
      if (!page.url().includes('/access-denied/')) throw new Error(`landed on ${page.url()}`);
      await page.screenshot({ path: join(artifacts, 'access-denied.png') });
    },
  ],
  [
    'no script error was raised by the pages',
    async () => {
      if (consoleErrors.length) throw new Error(consoleErrors.join('\n'));
    },
  ],
]);

writeFileSync(join(artifacts, 'browser-bench.json'), JSON.stringify(bench, null, 2));
console.log(`bench ${JSON.stringify(bench)}`);
await context.close();
await core.stop();
process.exit(ok ? 0 : 1);
