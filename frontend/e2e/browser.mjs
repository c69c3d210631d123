// The real front end in Debian's Chromium against the real core (dorvant-headless --ws):
// login and logout of the seeded administrator, the Russian error of a wrong password, a
// Seller kept out of an Administrator route. Screenshots and timings go to the artefacts.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Skip, runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const { core, page, artifacts, adminPassword, consoleErrors, openLogin, logIn, coreCall, close } = await startSession();
const bench = {};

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
      await page.getByTestId('login-version').getByText('Dorvant · v0.5.6').waitFor({ timeout: 60000 });
      bench.login_painted_ms = await page.evaluate(() => performance.getEntriesByName('dorvant:login-painted')[0]?.startTime ?? -1);
      bench.login_wall_ms = Date.now() - started;
      await page.screenshot({ path: join(artifacts, 'login.png') });
    },
  ],
  [
    'the login screen paints with the entry module alone: no screen, frame, store, toast host or heavy library before it',
    async () => {
      await openLogin();
      await page.waitForFunction(() => performance.getEntriesByName('dorvant:login-painted').length > 0, null, {
        timeout: 60000,
      });
      const early = await page.evaluate(() => {
        const painted = performance.getEntriesByName('dorvant:login-painted')[0].startTime;
        return performance
          .getEntriesByType('resource')
          .filter((r) => r.startTime < painted && /\.js(\?|$)/.test(r.name))
          .map((r) => new URL(r.name).pathname);
      });
      bench.scripts_before_login = early;
      const extra = early.filter((path) =>
        /\/(screens|MainLayout|loginSchema|productStore|orderStore|ToastHost|xlsx|exceljs|jspdf|docx|chart|html2canvas|qrcode|pdf)[-.]/i.test(path),
      );
      if (extra.length) throw new Error(`loaded before the login was painted: ${extra.join(', ')}`);
    },
  ],
  [
    'a wrong password shows "Ошибка входа"',
    async () => {
      await openLogin();
      await logIn('admin', 'definitely-wrong');
      await page.getByText('Ошибка входа').first().waitFor({ timeout: 60000 });
      if (await page.getByTestId('main-frame').count()) throw new Error('the main frame opened');
    },
  ],
  [
    'the administrator logs in, sees the main frame and logs out',
    async () => {
      await openLogin();
      await requireLoginCommands();
      await logIn('admin', adminPassword);
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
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
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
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
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      const created = await coreCall('create_user', {
        params: { full_name: 'Продавец Тест', username: 'seller1', phone_number: '', password: 'seller-pass-1', roles: ['Seller'] },
      });
      if (!created?.reply || created.reply.error) throw new Error(`create_user did not make a Seller: ${JSON.stringify(created)}`);
      await page.getByTestId('logout').click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      await logIn('seller1', 'seller-pass-1');
      await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
      await page.goto(core.url('/settings/'));
      await page.getByText('Доступ запрещён').waitFor({ timeout: 60000 });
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
await close();
process.exit(ok ? 0 : 1);
