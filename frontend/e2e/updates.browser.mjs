// Browser run of the update dialog on a mobile till's route (the browser says "Android"): the core
// asks the fake update server (tests/fakes, started here on loopback with its own CA and signing
// key), the dialog offers the newer version, the core downloads it with progress and verifies its
// signature, and the path goes to the device's installer; a tampered package is refused in plain
// words and deleted; with nothing newer the dialog says so. The device's installer exists only on
// an Android till: this run answers its one call on the bridge and keeps what it was given. At
// 1024, 1280 and 1920 px the progress is a drawn bar and a failure stands in the error style, a
// long address wrapped inside the dialog; the built style sheets carry the rules of both.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { endByInput, lineWatcher, runCases, setLanguage as setLanguageOf, tempDir, until } from './harness.mjs';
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
const { core, page, artifacts, consoleErrors, logInAdmin, close } = await startSession({
  env: { DORVANT_UPDATE_URL: host.url, DORVANT_UPDATE_PUBKEY: host.pubkey, SSL_CERT_FILE: host.ca, XDG_CACHE_HOME: cache },
  userAgent: ANDROID_UA,
});
const apk = join(cache, 'com.dorvant.station', 'update.apk');

// The bridge passes through to the core, except the installer's call, which this run answers
// when `releaseInstaller` says so. Every progress event the core pushes is kept.
const installs = [];
const progress = [];
let releaseInstaller = null;
// While set, the check is answered with this failure, as a server that cannot be reached at a long
// address is named in the core's words.
let checkFailure = null;
await page.routeWebSocket(/\/\?token=/, (ws) => {
  const server = ws.connectToServer();
  ws.onMessage((text) => {
    const message = JSON.parse(String(text));
    if (message.cmd === 'android_update_check' && checkFailure) {
      ws.send(JSON.stringify({ id: message.id, error: checkFailure }));
      return;
    }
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

const SIZES = [
  { width: 1024, height: 768 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];
const dialog = () => page.getByTestId('update-dialog');

/** The drawn look of the progress bar: its track and its filled part have a height and a colour,
 *  and the part filled (once its growth has run) is the share the figure under it names. */
async function expectDrawnBar(where) {
  await page
    .waitForFunction(
      () => {
        const bar = document.querySelector('[data-testid="update-dialog"] .p-progressbar');
        const value = bar?.querySelector('.p-progressbar-value');
        const shown = Number(document.querySelector('[data-testid="update-progress"]')?.textContent.replace('%', ''));
        if (!bar || !value || !Number.isFinite(shown)) return false;
        const share = (value.getBoundingClientRect().width / bar.getBoundingClientRect().width) * 100;
        return Math.abs(share - shown) < 2;
      },
      null,
      { timeout: GUARD },
    )
    .catch(() => {
      throw new Error(`${where}: the bar's filled part never came to the share its figure names`);
    });
  const look = await dialog().locator('.p-progressbar').evaluate((bar) => {
    const value = bar.querySelector('.p-progressbar-value');
    const seen = (el) => {
      const st = getComputedStyle(el);
      return { height: el.getBoundingClientRect().height, width: el.getBoundingClientRect().width, colour: st.backgroundColor };
    };
    return { track: seen(bar), value: value ? seen(value) : null };
  });
  const clear = (c) => /rgba\(0, 0, 0, 0\)|transparent/.test(c);
  if (!(look.track.height >= 4) || clear(look.track.colour) || !look.value || !(look.value.width > 0) || clear(look.value.colour))
    throw new Error(`${where}: the bar is not drawn: ${JSON.stringify(look)}`);
}

/** The failure in the error style (a coloured frame and text), every line inside the dialog. */
async function expectErrorStyle(where) {
  const look = await dialog().evaluate((box) => {
    const alert = box.querySelector('[data-testid="update-error"]');
    const st = getComputedStyle(alert);
    const d = box.getBoundingClientRect();
    const a = alert.getBoundingClientRect();
    return {
      border: st.borderLeftWidth,
      borderColour: st.borderLeftColor,
      colour: st.color,
      body: getComputedStyle(box.querySelector('.p-dialog-content')).color,
      inside: a.left >= d.left - 0.5 && a.right <= d.right + 0.5,
      fits: alert.scrollWidth <= alert.clientWidth + 1,
    };
  });
  if (look.border === '0px' || look.colour === look.body || !look.inside || !look.fits)
    throw new Error(`${where}: the failure is not in the error style inside the dialog: ${JSON.stringify(look)}`);
}
/** The interface languages, with the words each says a failure and its close button in. */
const LANGUAGES = [
  { lang: 'ru', closeLabel: 'Закрыть', words: 'Сервер обновлений недоступен: ' },
  { lang: 'uz', closeLabel: 'Yopish', words: 'Yangilanish serveriga ulanib bo‘lmadi: ' },
];

const setLanguage = (lang) => setLanguageOf(page, lang);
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
    "the built style sheets carry the rules of the dialog's bar and of its failure",
    async () => {
      const dist = process.env.DORVANT_DIST ?? new URL('../dist', import.meta.url).pathname;
      const css = readdirSync(join(dist, 'assets'))
        .filter((f) => f.endsWith('.css'))
        .map((f) => readFileSync(join(dist, 'assets', f), 'utf8'))
        .join('\n');
      for (const rule of [/\.p-progressbar\{[^}]*height/, /\.p-progressbar \.p-progressbar-value\{[^}]*background/, /\.kv-alert\{/, /\.kv-alert-error\{[^}]*color/])
        if (!rule.test(css.replace(/\s*([{};:,])\s*/g, '$1'))) throw new Error(`no rule ${rule} in the built style sheets`);
    },
  ],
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
      for (const { width, height } of SIZES) {
        await page.setViewportSize({ width, height });
        await expectDrawnBar(`at ${width}×${height}`);
        await page.screenshot({ path: join(artifacts, `update-progress-${width}.png`) });
      }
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
      if (text !== 'Обновление отклонено: подпись пакета не прошла проверку, файл удалён.') throw new Error(`the dialog said: ${text}`);
      await expectErrorStyle('the refused package');
      if (existsSync(apk)) throw new Error('the refused package was kept');
      if (installs.length) throw new Error('a refused package reached the installer');
      await closeDialog('Закрыть');
      await host.offer('signed');
    },
  ],
  ...SIZES.flatMap(({ width, height }) =>
    LANGUAGES.map(({ lang, closeLabel, words }) => [
      `at ${width}×${height} in ${lang} a failure naming a long address is said in the screen's language, wrapped inside the dialog, in the error style`,
      async () => {
        await page.setViewportSize({ width, height });
        await setLanguage(lang);
        checkFailure =
          'сервер обновлений недоступен: https://updates.station-42.example.uz/api/v1/public/site/applications/dorvant/updater/target/' +
          'android-aarch64/version/v0.5.6?channel=stable&device=0f9d4c3b2a10-7c1e0d2a-5b3f-4a69-8e21: ' +
          "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
        try {
          await page.goto(core.url('/'));
          await openFromSidebar();
          await inState('error').waitFor({ timeout: GUARD });
          const error = dialog().getByTestId('update-error');
          await error.getByText(/updates\.station-42\.example\.uz/).waitFor();
          const text = (await error.innerText()).replace(/https:\/\/\S+/, '');
          if (!text.startsWith(words) || /Failed to connect|Couldn.t connect|port 9/i.test(text) || (lang === 'uz' && /[А-Яа-яЁё]/.test(text)))
            throw new Error(`the dialog said: ${await error.innerText()}`);
          await expectErrorStyle(`at ${width}×${height} in ${lang}`);
          await page.screenshot({ path: join(artifacts, `update-error-${width}-${lang}.png`) });
          await closeDialog(closeLabel);
        } finally {
          checkFailure = null;
          await setLanguage('ru');
        }
      },
    ]),
  ),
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
