// One browser session against a fresh headless core: Chromium with a persistent profile, the
// seeded administrator's password, and the helpers every area's browser run needs (open the
// login page, log in, call a core command beside the page). Each area's run is its own file,
// e2e/<area>.browser.mjs, registered with ctest as frontend.browser.<area>.
import { chromium } from 'playwright-core';
import { join } from 'node:path';
import { CHROMIUM, CHROMIUM_ARGS, addStallReport, artifactsDir, requireChromium, secret, startCore, tempDir } from './harness.mjs';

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
  // Every wait is for a state of the page or the core; a busy machine may take a while to reach
  // it, so the deadlines are generous (a stalled case is still reported by runCases).
  page.setDefaultTimeout(60000);
  const consoleErrors = [];
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  // A WebSocket the browser fails (a frame it refuses) is a fault of the core's bridge even when
  // the front end connects again.
  page.on('websocket', (ws) => ws.on('socketerror', (e) => consoleErrors.push(`WebSocket ${ws.url().split('?')[0]}: ${e}`)));

  async function openLogin() {
    await page.goto(core.url('/login/'));
    await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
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
    await page.getByTestId('main-frame').waitFor({ timeout: 60000 });
    await page.getByLabel('Роли').selectOption('Administrator');
  }

  /** A core command from the page's own origin over a second bridge connection; its answer (events
   *  pushed meanwhile are passed over). Fails, naming the command, when the connection closes
   *  first or no answer comes within `ms`. */
  async function coreCall(cmd, args, { ms = 60000 } = {}) {
    let pageTimer;
    const pageStuck = new Promise((resolve) => {
      pageTimer = setTimeout(() => resolve({ stalled: `the page's script did not answer within ${ms + 10000} ms` }), ms + 10000);
    });
    const call = page.evaluate(
      ([url, cmd, args, ms]) =>
        new Promise((resolve) => {
          const ws = new WebSocket(url);
          let done = false;
          const end = (value) => {
            if (done) return;
            done = true;
            clearTimeout(timer);
            resolve(value);
            ws.close();
          };
          const timer = setTimeout(() => end({ stalled: `no answer within ${ms} ms` }), ms);
          ws.onopen = () => ws.send(JSON.stringify({ id: 1, cmd, args }));
          ws.onmessage = (m) => {
            const message = JSON.parse(m.data);
            if (message.event !== undefined) return; // an event pushed to every connection
            end({ answer: message });
          };
          ws.onclose = (e) => end({ stalled: `the connection closed first (${e.code}${e.reason ? ` ${e.reason}` : ''})` });
        }),
      [`${core.origin.replace('http', 'ws')}/?token=${core.token}`, cmd, args, ms],
    );
    const answer = await Promise.race([call, pageStuck]).finally(() => clearTimeout(pageTimer));
    if (answer.stalled) throw new Error(`${cmd}: ${answer.stalled}; the core's last lines:\n${core.stderr.slice(-15).join('\n')}`);
    return answer.answer;
  }

  /** A command's envelope data, or a failure naming the command and its answer. */
  async function data(cmd, params = {}) {
    const answer = await coreCall(cmd, { params });
    if (!answer?.reply || answer.reply.error) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
    return answer.reply.result?.data;
  }

  // A stalled case: the page's address and whether its script still runs, a screenshot, and
  // the core's last log lines.
  addStallReport(async () => {
    const lines = [`page ${page.url()}`];
    const alive = await Promise.race([page.evaluate(() => document.readyState), new Promise((r) => setTimeout(() => r(null), 5000))]);
    lines.push(alive ? `the page's script answers (${alive})` : "the page's script does not answer within 5 s");
    if (alive) {
      const toasts = await page
        .locator('.p-toast-message')
        .allInnerTexts()
        .catch(() => []);
      lines.push(`toasts shown: ${toasts.length ? toasts.map((t) => JSON.stringify(t)).join(', ') : 'none'}`);
      const shot = join(artifacts, `state-${Date.now()}.png`);
      await page.screenshot({ path: shot, timeout: 5000 }).then(() => lines.push(`screenshot ${shot}`), () => {});
    }
    lines.push("the core's last lines:", ...core.stderr.slice(-30));
    return lines.join('\n');
  });

  async function close() {
    await context.close();
    await core.stop();
  }

  return { core, context, page, artifacts, adminPassword, consoleErrors, openLogin, logIn, logInAdmin, coreCall, data, close };
}
