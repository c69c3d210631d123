// One browser session against a fresh headless core: Chromium with a persistent profile, the
// seeded administrator's password, and the helpers every area's browser run needs (open the
// login page, log in, call a core command beside the page). Each area's run is its own file,
// e2e/<area>.browser.mjs, registered with ctest as frontend.browser.<area>.
import { chromium } from 'playwright-core';
import { CHROMIUM, CHROMIUM_ARGS, artifactsDir, requireChromium, secret, startCore, tempDir } from './harness.mjs';

/** `env`: more of the core's environment (a test peer's address); `userAgent`: the browser's own
 *  identification in place of Chromium's (a mobile till's). */
export async function startSession({ env = {}, userAgent } = {}) {
  requireChromium();
  const dist = process.env.DORVANT_DIST ?? new URL('../dist', import.meta.url).pathname;
  const artifacts = artifactsDir();
  const adminPassword = secret();
  const core = await startCore({
    dist,
    env: { ...env, DORVANT_ADMIN_PASSWORD: adminPassword, DORVANT_OPERATOR_PASSWORD: secret() },
  });
  const context = await chromium.launchPersistentContext(tempDir('dorvant-e2e-profile-'), {
    executablePath: CHROMIUM,
    args: CHROMIUM_ARGS,
    headless: true,
    viewport: { width: 1280, height: 800 },
    locale: 'ru-RU',
    ...(userAgent ? { userAgent } : {}),
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const consoleErrors = [];
  page.on('pageerror', (e) => consoleErrors.push(String(e)));

  async function openLogin() {
    await page.goto(core.url('/login/'));
    await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 30000 });
  }

  async function logIn(username, password) {
    await page.locator('input[name="login"]').fill(username);
    await page.locator('input[name="password"]').fill(password);
    await page.getByRole('button', { name: 'Войти' }).click();
  }

  /** Opens the login page, logs the administrator in and waits for the main frame. */
  async function logInAdmin() {
    await openLogin();
    await logIn('admin', adminPassword);
    await page.getByTestId('main-frame').waitFor({ timeout: 15000 });
    await page.getByLabel('Роли').selectOption('Administrator');
  }

  /** A core command from the page's own origin over a second bridge connection; its answer (events
   *  pushed meanwhile are passed over). */
  async function coreCall(cmd, args) {
    return page.evaluate(
      ([url, cmd, args]) =>
        new Promise((resolve) => {
          const ws = new WebSocket(url);
          ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
          ws.onmessage = (m) => {
            const message = JSON.parse(m.data);
            if (message.event !== undefined) return; // an event pushed to every connection
            resolve(message);
            ws.close();
          };
        }),
      [`${core.origin.replace('http', 'ws')}/?token=${core.token}`, cmd, args],
    );
  }

  async function close() {
    await context.close();
    await core.stop();
  }

  return { core, context, page, artifacts, adminPassword, consoleErrors, openLogin, logIn, logInAdmin, coreCall, close };
}
