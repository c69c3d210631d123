// Browser run of the sync tab: the administrator points the till at a loopback central server
// (started here), pairs it by a set-up code and sees the pairing, the connection and the state;
// the code dialog draws the pairing QR code of the device; the header chip shows the engine's
// state; unpairing returns to the login screen and leaves the
// till unregistered.
import { createServer } from 'node:http';
import { join } from 'node:path';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

// The central server's pairing calls, as much of them as the tab reaches.
const portalRequests = [];
const portal = createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => (body += chunk));
  req.on('end', () => {
    portalRequests.push({ method: req.method, url: req.url, body });
    res.setHeader('Content-Type', 'application/json');
    if (req.method === 'POST' && req.url === '/api/v1/public/devices/redeem-token') {
      const { token } = JSON.parse(body || '{}');
      if (token !== 'AB12CD34') {
        res.statusCode = 404;
        return res.end('unknown code');
      }
      return res.end(
        JSON.stringify({ device_token: 'portal-token-1', device_id: 'till-dev-1', company_id: 'co-1', company_name: 'Acme Fuel' }),
      );
    }
    if (req.url === '/api/v1/public/devices/claim-by-uuid') {
      res.statusCode = 204;
      return res.end();
    }
    res.statusCode = 404;
    res.end('not here');
  });
});
await new Promise((resolve) => portal.listen(0, '127.0.0.1', resolve));
const portalUrl = `http://127.0.0.1:${portal.address().port}`;

const { core, page, artifacts, consoleErrors, logInAdmin, coreCall, close } = await startSession();

// A device name that must be URI-encoded in the pairing QR text: blanks, Cyrillic and '&'.
const kQrDeviceName = 'Касса №1 & Co';

async function openSyncTab() {
  await page.goto(core.url('/settings/?tab=sync'));
  await page.getByTestId('sync-tab').waitFor({ timeout: 60000 });
}

const ok = await runCases([
  [
    'the administrator sets the server address and pairs the till by code',
    async () => {
      await logInAdmin();
      const stored = (await coreCall('get_device_config', {}))?.reply;
      if (!stored?.device_uuid) throw new Error(`the till has no device uuid: ${JSON.stringify(stored)}`);
      const renamed = await coreCall('update_device_config', { config: { ...stored, device_name: kQrDeviceName } });
      if (renamed?.reply?.device_name !== kQrDeviceName) throw new Error(`renaming the till answered ${JSON.stringify(renamed)}`);
      await openSyncTab();
      await page.getByTestId('sync-pairing-state').getByText('Не настроен').waitFor();
      const server = page.getByTestId('sync-api-server');
      await server.getByText('по умолчанию').waitFor();
      await server.getByRole('button', { name: 'Изменить' }).click();
      await server.locator('input').fill(`${portalUrl}/api/v1/`);
      await server.locator('input').press('Enter');
      await page.getByText('Конфигурация устройства сохранена').first().waitFor({ timeout: 60000 });
      await server.getByText(`${portalUrl}/api/v1/`).waitFor();

      await page.getByTestId('sync-open-code').click();
      const dialog = page.getByTestId('sync-code-dialog');
      await dialog.getByText(`Будет использован сервер: ${portalUrl}/api/v1/`).waitFor();
      // The QR image carries its payload, so no decoder is needed to check it.
      const qr = dialog.getByRole('img', { name: 'QR-код подключения устройства' });
      await qr.waitFor();
      // The dialog scales in as it opens: its image is measured once the opening has ended.
      await page
        .waitForFunction((e) => e.getBoundingClientRect().width === 160, await qr.elementHandle(), { timeout: 60000 })
        .catch(() => undefined);
      const drawn = await qr.evaluate((e) => ({
        tag: e.tagName.toLowerCase(),
        payload: e.getAttribute('data-qr'),
        width: e.getBoundingClientRect().width,
        dark: e.querySelector('path')?.getAttribute('d')?.length ?? 0,
      }));
      const expected = `korvane://pair?uuid=${stored.device_uuid}&name=%D0%9A%D0%B0%D1%81%D1%81%D0%B0%20%E2%84%961%20%26%20Co`;
      if (drawn.tag !== 'svg' || drawn.payload !== expected || drawn.width !== 160 || drawn.dark === 0)
        throw new Error(`the pairing QR code is ${JSON.stringify(drawn)}, expected ${expected}`);
      await dialog.getByText(stored.device_uuid, { exact: true }).waitFor();
      await dialog.getByText('или введите код вручную').waitFor();
      await dialog.getByTestId('sync-code').pressSequentially('zz99zz99');
      await dialog.getByTestId('sync-code-submit').click();
      // The refusal in words: neither the error's kind nor the portal's own English answer.
      await dialog.getByTestId('sync-code-error').getByText('Не удалось активировать код', { exact: true }).waitFor({ timeout: 60000 });
      await dialog.getByTestId('sync-code').fill('');
      // Leading and inner blanks take no place of the code's characters.
      await dialog.getByTestId('sync-code').pressSequentially('  ab12 cd34x');
      const typed = await dialog.getByTestId('sync-code').inputValue();
      if (typed !== 'AB12CD34') throw new Error(`the code field holds ${typed}`);
      if ((await dialog.getByTestId('sync-wipe-warning').count()) !== 0) throw new Error('an unpaired till warned of a wipe');
      await dialog.getByText('Сохранить и отправить в облако').click();
      await dialog.getByTestId('sync-code-submit').click();
      await page.getByText('Устройство подключено к "Acme Fuel"').first().waitFor({ timeout: 60000 });
      await page.getByTestId('sync-pairing-state').getByText('Настроен').waitFor({ timeout: 60000 });
      await page.getByTestId('sync-server-url').getByText(portalUrl, { exact: true }).waitFor();
      await page.getByTestId('sync-company').getByText('Acme Fuel').waitFor();
      const redeemed = portalRequests.filter((r) => r.url === '/api/v1/public/devices/redeem-token').map((r) => JSON.parse(r.body));
      if (redeemed.at(-1)?.token !== 'AB12CD34' || redeemed.at(-1)?.app_version !== '0.5.6')
        throw new Error(`the portal got ${JSON.stringify(redeemed)}`);
      const config = JSON.stringify(await coreCall('get_device_config', {}));
      if (config.includes('portal-token-1')) throw new Error('the device token reached the page');
      await page.screenshot({ path: join(artifacts, 'sync-paired.png') });
    },
  ],
  [
    'the status card and the header chip show the engine state',
    async () => {
      const progress = page.getByTestId('sync-progress');
      if (await progress.isVisible()) await progress.getByRole('button').last().click();
      // The status the core reports is what the card shows; without one the card says so.
      const reply = await coreCall('sync_get_status', {});
      const reported = JSON.stringify(reply).match(/\\?"state\\?":\\?"([A-Za-z]+)/)?.[1];
      const labels = { Connected: 'Подключён', Syncing: 'Синхронизация…', Connecting: 'Подключение…', Reconnecting: 'Переподключение…' };
      if (reported) {
        // The engine may move on meanwhile: any of the state labels will do, and the pending count.
        const box = page.getByTestId('sync-state');
        await box.waitFor({ timeout: 60000 });
        const shown = (await box.textContent())?.trim();
        if (![...Object.values(labels), 'Отключён'].includes(shown)) throw new Error(`the status card shows ${shown}`);
        await page.getByTestId('sync-pending').waitFor();
      } else {
        await page.getByTestId('sync-status').getByText('Нет данных о синхронизации').waitFor({ timeout: 60000 });
      }
      const chip = page.getByTestId('sync-chip');
      await chip.waitFor();
      // Both read in one step: the engine may change state between two reads.
      const [state, label] = await chip.evaluate((el) => [el.getAttribute('data-state'), el.textContent?.trim() ?? '']);
      if (label !== (labels[state] ?? 'Отключён')) throw new Error(`chip shows ${label} for ${state}`);
    },
  ],
  [
    'unpairing returns to the login screen and leaves the till unregistered',
    async () => {
      await page.getByTestId('sync-unpair').click();
      await page.getByRole('alertdialog').getByRole('button', { name: 'Отвязать и стереть' }).click();
      await page.getByRole('heading', { name: 'Вход в систему' }).waitFor({ timeout: 60000 });
      const claim = JSON.stringify(await coreCall('sync_setup_claim_by_uuid', { serverUrl: portalUrl }));
      if (!claim.includes('\\"pending\\":true') && !claim.includes('"pending":true'))
        throw new Error(`an unpaired till answered the claim with ${claim}`);
    },
  ],
]);

if (consoleErrors.length) console.log(`page errors: ${consoleErrors.join('\n')}`);
await close();
portal.close();
process.exit(ok && consoleErrors.length === 0 ? 0 : 1);
