import { afterEach, describe, expect, it, vi } from 'vitest';
import { setTransport } from '@/app/transport';
import { FakeTransport, ok, type Answer } from '@/test/fakeTransport';
import { UpdateFlow, closable, failureText, isAndroid, shownProgress, updateFailureWords, type UpdateState } from '@/features/updates/updateFlow';
import { loadAndSwitch } from '@/i18n';

const ANDROID_UA = 'Mozilla/5.0 (Linux; Android 13; POS) AppleWebKit/537.36';
const DESKTOP_UA = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
const NOW = new Date('2026-12-18T09:00:00.000Z');

const offer = (more: Record<string, unknown> = {}) => ({ available: true, version: '0.5.7', notes: 'Заметки', pub_date: '2026-12-01', url: 'https://u/p.apk', ...more });
const none = { available: false, version: '', notes: '', pub_date: '', url: '' };

function setup(ua: string) {
  const fake = new FakeTransport();
  setTransport(fake);
  const restarts: (() => void)[] = [];
  const flow = new UpdateFlow({ userAgent: ua, now: () => NOW, later: (f) => restarts.push(f) });
  const seen: UpdateState[] = [];
  flow.subscribe((s) => {
    if (seen[seen.length - 1] !== s.state) seen.push(s.state);
  });
  return { fake, flow, seen, restarts };
}

afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

describe('the route and the small rules', () => {
  it.each([
    [ANDROID_UA, true],
    ['Mozilla/5.0 (ANDROID 14)', true],
    [DESKTOP_UA, false],
    ['', false],
  ])('%s is android: %s', (ua, android) => expect(isAndroid(ua)).toBe(android));

  it.each([
    ['an error with a message', new Error('boom'), 'boom'],
    ['an error without one', new Error(''), 'fb'],
    ['a text', 'сервер отдал пустой файл', 'сервер отдал пустой файл'],
    ['a blank text', '   ', 'fb'],
    ['an object with a message', { message: 'm' }, 'm'],
    ['an object with a blank message', { message: ' ' }, 'fb'],
    ['nothing', undefined, 'fb'],
  ])('the failure text of %s', (_what, e, text) => expect(failureText(e, 'fb')).toBe(text));

  it.each([
    [42.6, 43],
    [-3, 0],
    [140, 100],
    [Number.NaN, 0],
  ])('progress %s shows as %s', (p, shown) => expect(shownProgress(p)).toBe(shown));

  it('the dialog cannot be closed while something runs', () => {
    const running: UpdateState[] = ['checking', 'downloading', 'installing'];
    for (const s of ['idle', 'checking', 'available', 'not-available', 'downloading', 'installing', 'completed', 'error'] as UpdateState[])
      expect(closable(s), s).toBe(!running.includes(s));
  });

});

describe('the check', () => {
  it.each([
    ['android, an offer with notes and date', ANDROID_UA, 'android_update_check', ok(offer()), 'available', { version: '0.5.7', date: '2026-12-01', body: 'Заметки' }],
    ['android, an offer without notes or date', ANDROID_UA, 'android_update_check', ok(offer({ notes: '', pub_date: '' })), 'available', { version: '0.5.7', date: NOW.toISOString(), body: 'Доступна новая версия' }],
    ['android, nothing newer', ANDROID_UA, 'android_update_check', ok(none), 'not-available', null],
    ['desktop, an offer', DESKTOP_UA, 'plugin:updater|check', ok({ rid: 1, version: '0.6.0', date: '', body: '' }), 'available', { version: '0.6.0', date: NOW.toISOString(), body: 'Доступна новая версия' }],
    ['desktop, nothing newer', DESKTOP_UA, 'plugin:updater|check', ok(null), 'not-available', null],
  ] as [string, string, string, Answer, UpdateState, unknown][])('%s', async (_what, ua, cmd, answer, state, info) => {
    const { fake, flow, seen } = setup(ua);
    fake.answer(cmd, answer);
    await flow.check();
    expect(fake.commands()).toEqual([cmd]);
    expect(seen).toEqual(['checking', state]);
    expect(flow.state.info).toEqual(info);
  });

  it('a failure is said in the screen\'s language, the core\'s and the library\'s text kept in the log, and is passed on', async () => {
    const { fake, flow } = setup(ANDROID_UA);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const core = 'сервер обновлений недоступен: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server';
    fake.answer('android_update_check', { ok: false, value: core });
    await expect(flow.check()).rejects.toBeDefined();
    expect(flow.state).toMatchObject({ state: 'error', error: 'Сервер обновлений недоступен. Проверьте подключение к сети и попробуйте позже.' });
    expect(JSON.stringify(logged.mock.calls)).toContain('Couldn\'t connect to server');
    flow.reset();
    expect(flow.state).toMatchObject({ state: 'idle', error: null, info: null, progress: 0 });
    await loadAndSwitch('uz');
    try {
      await expect(flow.check()).rejects.toBeDefined();
      expect(flow.state.error).toBe('Yangilanish serveriga ulanib bo‘lmadi. Tarmoq ulanishini tekshiring va keyinroq urinib ko‘ring.');
    } finally {
      await loadAndSwitch('ru');
    }
  });

  it.each([
    ['unreachable at an address', 'сервер обновлений недоступен: https://updates.example.uz/api/v1/x?y=1: Could not resolve host', 'Сервер обновлений недоступен: https://updates.example.uz/api/v1/x?y=1. Проверьте подключение к сети и попробуйте позже.'],
    ['an answer of the server', 'сервер обновлений ответил 503 Service Unavailable', 'Сервер обновлений ответил ошибкой 503. Попробуйте позже.'],
    ['nothing published', 'для Android обновления на сервере не публикуются', 'Для этого устройства обновления на сервере не публикуются.'],
    ['no updater in a plain browser', 'Command plugin:updater|check not found', 'Обновления приходят с программой кассы: проверьте их в её окне. Эта страница открыта в обычном браузере, обновлять здесь нечего.'],
    ['any other text', 'boom', 'Не удалось обновить приложение. Попробуйте позже.'],
  ])('%s', (_what, text, words) => {
    expect(updateFailureWords(text)).toBe(words);
  });
});

describe('the android install', () => {
  it('checks again, downloads with capped progress, installs the answered path and stops listening', async () => {
    const { fake, flow, seen } = setup(ANDROID_UA);
    const progress: number[] = [];
    flow.subscribe((s) => {
      if (s.state === 'downloading') progress.push(s.progress);
    });
    fake.answer('android_update_check', ok(offer()));
    fake.answer('android_update_download', (args) => {
      expect(args).toEqual({ url: 'https://u/p.apk' });
      fake.emit('android-update-progress', { downloaded: 500, percent: 50, total: 1000 });
      fake.emit('android-update-progress', { downloaded: 1000, percent: 100, total: 1000 });
      return ok('/cache/update.apk');
    });
    fake.answer('plugin:iposprinter|install_apk', ok(null));
    await flow.install();
    expect(seen).toEqual(['downloading', 'installing', 'completed']);
    expect(progress).toEqual([0, 50, 99]);
    expect(flow.state.progress).toBe(100);
    expect(fake.calls.find((c) => c.cmd === 'plugin:iposprinter|install_apk')?.args).toEqual({ payload: { path: '/cache/update.apk' } });
    fake.emit('android-update-progress', { percent: 3 });
    expect(flow.state.progress).toBe(100);
  });

  it.each([
    ['the offer was withdrawn', ok(none), ok('/p'), ok(null), 'Обновление больше не предлагается. Проверьте обновления ещё раз.', false],
    ['a tampered package', ok(offer()), { ok: false, value: 'обновление отклонено: подпись не сходится' }, ok(null), 'Обновление отклонено: подпись пакета не прошла проверку, файл удалён.', false],
    ['the installer refused', ok(offer()), ok('/p'), { ok: false, value: 'install_apk is only available on Android' }, 'Установка обновления не удалась. Попробуйте ещё раз или обратитесь к администратору.', true],
  ] as [string, Answer, Answer, Answer, string, boolean][])('%s: error with its text', async (_what, check, download, install, text, installed) => {
    const { fake, flow } = setup(ANDROID_UA);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.answer('android_update_check', check).answer('android_update_download', download).answer('plugin:iposprinter|install_apk', install);
    await expect(flow.install()).rejects.toBeDefined();
    expect(flow.state).toMatchObject({ state: 'error', error: text });
    expect(fake.commands().includes('plugin:iposprinter|install_apk')).toBe(installed);
  });
});

describe('the desktop install', () => {
  const events = (fake: FakeTransport, list: unknown[]) => () => {
    for (const e of list) fake.emit('updater-download-event', e);
  };

  it('counts the chunks against the announced length and restarts once the package is installed', async () => {
    const { fake, flow, seen, restarts } = setup(DESKTOP_UA);
    const progress: number[] = [];
    flow.subscribe((s) => progress.push(s.progress));
    fake.answer('plugin:updater|check', ok({ rid: 7, version: '0.6.0' }));
    fake.answer('plugin:updater|download_and_install', (args) => {
      expect(args).toEqual({ rid: 7 });
      events(fake, [
        { event: 'Started', data: { contentLength: 400 } },
        { event: 'Progress', data: { chunkLength: 100 } },
        { event: 'Progress', data: { chunkLength: 300 } },
        { event: 'Finished', data: {} },
      ])();
      return ok(null);
    });
    await flow.install();
    expect(seen).toEqual(['downloading', 'installing', 'completed']);
    expect(progress).toContain(25);
    expect(progress).toContain(99);
    expect(flow.state).toMatchObject({ state: 'completed', progress: 100 });
    expect(restarts).toHaveLength(1);
  });

  it('without a length the progress stays 0 until the end; an installed update restarts, a failed restart is an error', async () => {
    const { fake, flow, restarts } = setup(DESKTOP_UA);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const progress: number[] = [];
    flow.subscribe((s) => {
      if (s.state === 'downloading') progress.push(s.progress);
    });
    fake.answer('plugin:updater|check', ok({ rid: 1, version: '0.6.0' }));
    fake.answer('plugin:updater|download_and_install', () => {
      events(fake, [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 100 } }, { event: 'Finished', data: {} }])();
      return ok(null);
    });
    await flow.install();
    expect(new Set(progress)).toEqual(new Set([0]));
    expect(flow.state.state).toBe('completed');
    expect(restarts).toHaveLength(1);
    fake.answer('plugin:process|restart', { ok: false, value: 'no' });
    restarts[0]();
    await vi.waitFor(() => expect(flow.state.state).toBe('error'));
    expect(flow.state.error).toBe('Обновление установлено, но программа не перезапустилась. Перезапустите её вручную.');
  });

  it.each([
    ['withdrawn', ok(null), ok(null), 'Обновление больше не предлагается. Проверьте обновления ещё раз.'],
    ['refused package', ok({ rid: 1, version: '1' }), { ok: false, value: 'обновление отклонено: подпись не сходится' }, 'Обновление отклонено: подпись пакета не прошла проверку, файл удалён.'],
    ['a failure without text', ok({ rid: 1, version: '1' }), { ok: false, value: '' }, 'Не удалось обновить приложение. Попробуйте позже.'],
  ] as [string, Answer, Answer, string][])('%s: error with its text', async (_what, check, install, text) => {
    const { fake, flow } = setup(DESKTOP_UA);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.answer('plugin:updater|check', check).answer('plugin:updater|download_and_install', install);
    await expect(flow.install()).rejects.toBeDefined();
    expect(flow.state).toMatchObject({ state: 'error', error: text });
  });
});
