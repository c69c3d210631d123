// Browser run of the update dialog on a mobile till's route (the browser says "Android"): the core
// asks the fake update server (tests/fakes, started here on loopback with its own CA and signing
// key), the dialog offers the newer version, the core downloads it with progress and verifies its
// signature, and the path goes to the device's installer; a tampered package is refused in plain
// words and deleted; with nothing newer the dialog says so. The device's installer exists only on
// an Android till: this run answers its one call on the bridge and keeps what it was given.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { endByInput, lineWatcher, runCases, tempDir, until } from './harness.mjs';
import { startSession } from './session.mjs';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 13; POS-T2) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';
const GUARD = 60000;

/** The update server program; its first line names its address, CA and key; a line on its input
 *  changes the offer ("signed", "tampered", "none") and is answered "ok". */
async function startUpdateHost() {
  const exe = process.env.DORVANT_UPDATE_HOST ?? new URL('../../build/dorvant-update-host', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-update-host at ${exe}: build it, or set DORVANT_UPDATE_HOST`);
  const child = spawn(exe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = lineWatcher(child.stdout);
  const first = JSON.parse(await out.wait((l) => l.startsWith('{'), 30000, 'the update server to listen'));
  return {
    ...first,
    async offer(what) {
      child.stdin.write(`${what}\n`);
      await out.wait((l) => l === 'ok', 30000, `the update server to offer ${what}`);
    },
    stop: () => endByInput(child),
  };
}

const host = await startUpdateHost();
const cache = tempDir('dorvant-e2e-cache-');
const { core, page, consoleErrors, logInAdmin, close } = await startSession({
  env: { DORVANT_UPDATE_URL: host.url, DORVANT_UPDATE_PUBKEY: host.pubkey, SSL_CERT_FILE: host.ca, XDG_CACHE_HOME: cache },
  userAgent: ANDROID_UA,
});
const apk = join(cache, 'com.dorvant.station', 'update.apk');

// The bridge passes through to the core, except the installer's call, which this run answers
// when `releaseInstaller` says so. Every progress event the core pushes is kept.
const installs = [];
const progress = [];
let releaseInstaller = null;
await page.routeWebSocket(/\/\?token=/, (ws) => {
  const server = ws.connectToServer();
  ws.onMessage((text) => {
    const message = JSON.parse(String(text));
    if (message.cmd !== 'plugin:iposprinter|install_apk') {
      server.send(text);
      return;
    }
    installs.push(message.args);
    releaseInstaller = () => ws.send(JSON.stringify({ id: message.id, reply: null }));
  });
  server.onMessage((text) => {
    const message = JSON.parse(String(text));
    if (message.event === 'android-update-progress') progress.push(message.payload);
    ws.send(text);
  });
});

const dialog = () => page.getByTestId('update-dialog');
const inState = (state) => page.locator(`[data-testid="update-dialog"][data-state="${state}"]`);

async function openFromSidebar() {
  await page.getByTestId('sidebar').getByTestId('check-for-updates').click();
}

async function closeDialog(label) {
  await dialog().getByTestId('update-cancel').getByText(label, { exact: true }).click();
  await dialog().waitFor({ state: 'hidden', timeout: GUARD });
}

const ok = await runCases([
  [
    'a newer version is offered, downloaded with progress, verified and handed to the installer',
    async () => {
      await logInAdmin();
      await openFromSidebar();
      await inState('available').waitFor({ timeout: GUARD });
      await dialog().getByText('Доступно обновление').waitFor();
      await dialog().getByText('Доступна новая версия 0.5.7. Хотите обновить?').waitFor();
      await dialog().getByText('Version: 0.5.7').waitFor();
      await dialog().getByText('Released: 2026-12-01T08:00:00Z').waitFor();
      await dialog().getByText('Исправления оплаты.').waitFor();

      await dialog().getByRole('button', { name: 'Установить обновление' }).click();
      // The installer's call is held: the dialog stands at the installing step with a full bar.
      await inState('installing').waitFor({ timeout: GUARD });
      await dialog().getByText('Установка новой версии...').waitFor();
      await dialog().getByTestId('update-progress').getByText('100%').waitFor();
      if (await dialog().getByRole('button').count()) throw new Error('the dialog offers a button while installing');
      await page.keyboard.press('Escape');
      await inState('installing').waitFor();

      await until(() => installs.length === 1 && releaseInstaller, 'the installer call');
      if (JSON.stringify(installs[0]) !== JSON.stringify({ payload: { path: apk } }))
        throw new Error(`the installer was given ${JSON.stringify(installs[0])}`);
      if (readFileSync(apk).length !== 3 * 1024 * 1024) throw new Error('the kept package is not the whole download');
      // The core's progress: whole percents in rising order up to the full length.
      const percents = progress.map((p) => p.percent);
      if (percents.length < 2 || percents.at(-1) !== 100 || percents.some((p, i) => i > 0 && p <= percents[i - 1]))
        throw new Error(`the progress events were ${JSON.stringify(percents)}`);
      if (progress.at(-1).total !== 3 * 1024 * 1024 || progress.at(-1).downloaded !== progress.at(-1).total)
        throw new Error(`the last progress event was ${JSON.stringify(progress.at(-1))}`);

      releaseInstaller();
      await inState('completed').waitFor({ timeout: GUARD });
      await dialog().getByText('Обновление завершено').waitFor();
      await dialog()
        .getByText('Приложение успешно обновлено до версии 0.5.7. Перезапустите приложение для применения изменений.')
        .waitFor();
      await page.keyboard.press('Escape');
      await dialog().waitFor({ state: 'hidden', timeout: GUARD });
    },
  ],
  [
    'a tampered package is refused in plain words and not kept',
    async () => {
      await host.offer('tampered');
      installs.length = 0;
      await openFromSidebar();
      await inState('available').waitFor({ timeout: GUARD });
      await dialog().getByRole('button', { name: 'Установить обновление' }).click();
      await inState('error').waitFor({ timeout: GUARD });
      await dialog().getByText('Ошибка обновления').waitFor();
      const text = await dialog().getByTestId('update-error').innerText();
      if (!text.startsWith('обновление отклонено: подпись пакета не прошла проверку') || !text.includes('файл удалён'))
        throw new Error(`the dialog said: ${text}`);
      if (existsSync(apk)) throw new Error('the refused package was kept');
      if (installs.length) throw new Error('a refused package reached the installer');
      await closeDialog('Закрыть');
      await host.offer('signed');
    },
  ],
  [
    'with nothing newer the dialog says the version is the latest; the More screen opens it too',
    async () => {
      await host.offer('none');
      await page.goto(core.url('/more/'));
      await page.getByTestId('more-page').getByTestId('check-for-updates').click();
      await inState('not-available').waitFor({ timeout: GUARD });
      await dialog().getByText('Обновлений нет').waitFor();
      await dialog().getByText('У вас последняя версия приложения.', { exact: true }).waitFor();
      await closeDialog('Отмена');
    },
  ],
]);

if (consoleErrors.length) console.log(`page errors: ${consoleErrors.join('\n')}`);
await close();
await host.stop();
process.exit(ok && consoleErrors.length === 0 ? 0 : 1);
