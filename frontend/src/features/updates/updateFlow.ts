// The update flow behind the update dialog: check, install, reset. A mobile till (a browser
// identification that says "android") asks the core's two update commands and hands the package
// to the device plugin's installer; the desktop asks the shell's updater, which downloads,
// verifies and installs the package (the system's package tool, after the administrator's
// password), and the program is then restarted.
import { transport, type Unlisten } from '@/app/transport';
import { translate } from '@/i18n';
import { updateApi } from '@/features/updates/updateApi';

export type UpdateState = 'idle' | 'checking' | 'available' | 'not-available' | 'downloading' | 'installing' | 'completed' | 'error';

export interface UpdateInfo {
  version: string;
  date: string;
  body: string;
}

export interface UpdateFlowState {
  state: UpdateState;
  progress: number;
  error: string | null;
  info: UpdateInfo | null;
}

export const INITIAL_UPDATE_STATE: UpdateFlowState = { state: 'idle', progress: 0, error: null, info: null };

interface DesktopUpdate {
  rid: number;
  version: string;
  date?: string | null;
  body?: string | null;
}

/** The updater's download events, as the shell sends them while download_and_install runs. */
export const UPDATER_EVENT = 'updater-download-event';
export const ANDROID_PROGRESS_EVENT = 'android-update-progress';
export const RESTART_DELAY_MS = 1500;

/** The refusal of a page that has no updater to ask: the shell's plugin command is unknown there. */
const UPDATER_MISSING = /^Command plugin:updater\|\w+ not (found|allowed)/;

/** The core's refusals of an update step, by their words, and the dialog's words for each. */
const REFUSALS: [RegExp, string][] = [
  [/обновление отклонено|подпись|signature/i, 'update.error_signature'],
  [/No update available/, 'update.error_withdrawn'],
  [/install_apk/, 'update.error_install_failed'],
  [/уже идёт/, 'update.error_busy'],
  [/не публикуются/, 'update.error_not_published'],
  [/^установка обновления отменена: система не смогла запросить/, 'update.error_install_no_prompt'],
  [/^установка обновления отменена/, 'update.error_install_cancelled'],
  [/^установка обновления не удалась/, 'update.error_install_failed'],
  [/^не удалось скачать обновление/, 'update.error_download'],
];
const UNREACHABLE = /недоступен|could(n't| not) (connect|resolve)|failed to connect|timed out|connection refused|network/i;

/** A failed update step in the screen's language: the core's words and the network library's
 *  text after them are matched, never shown (the page's log keeps them, the core's log too). */
export function updateFailureWords(text: string): string {
  if (UPDATER_MISSING.test(text)) return translate('update.desktop_only');
  const answered = /^сервер обновлений ответил (\d{3})/.exec(text);
  if (answered) return translate('update.error_server_answer', { status: answered[1] });
  for (const [pattern, key] of REFUSALS) if (pattern.test(text)) return translate(key);
  if (UNREACHABLE.test(text)) {
    const address = /https?:\/\/[^\s:]+(?::\d+)?[^\s]*?(?=:\s|\s|$)/.exec(text)?.[0];
    return address ? translate('update.error_unreachable_at', { address }) : translate('update.error_unreachable');
  }
  return translate('update.error_generic');
}

export function isAndroid(userAgent: string): boolean {
  return /android/i.test(userAgent);
}

/** The text of a failure: an error's message, a non-blank text, a `message` member, else the fallback. */
export function failureText(e: unknown, fallback: string): string {
  if (e instanceof Error && e.message) return e.message;
  if (typeof e === 'string' && e.trim()) return e;
  if (e && typeof e === 'object' && 'message' in e) {
    const m = e.message;
    if (typeof m === 'string' && m.trim()) return m;
  }
  return fallback;
}

/** The progress as the dialog shows it: 0..100, whole, 0 when not a number. */
export function shownProgress(progress: number): number {
  if (!Number.isFinite(progress)) return 0;
  return Math.round(Math.min(100, Math.max(0, progress)));
}

export interface UpdateFlowOptions {
  userAgent?: string;
  now?: () => Date;
  /** Runs `f` after `ms` (the restart's pause). */
  later?: (f: () => void, ms: number) => void;
}

export class UpdateFlow {
  private current: UpdateFlowState = INITIAL_UPDATE_STATE;
  private readonly listeners = new Set<(s: UpdateFlowState) => void>();
  private readonly android: boolean;
  private readonly now: () => Date;
  private readonly later: (f: () => void, ms: number) => void;

  constructor(options: UpdateFlowOptions = {}) {
    this.android = isAndroid(options.userAgent ?? navigator.userAgent);
    this.now = options.now ?? (() => new Date());
    this.later = options.later ?? ((f, ms) => void setTimeout(f, ms));
  }

  get state(): UpdateFlowState {
    return this.current;
  }

  get route(): 'android' | 'desktop' {
    return this.android ? 'android' : 'desktop';
  }

  subscribe(listener: (s: UpdateFlowState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<UpdateFlowState>): void {
    this.current = { ...this.current, ...patch };
    for (const l of Array.from(this.listeners)) l(this.current);
  }

  reset(): void {
    this.set(INITIAL_UPDATE_STATE);
  }

  /** Asks for a newer version; a failure ends in "error" and is passed on. */
  async check(): Promise<void> {
    this.set({ state: 'checking', error: null, progress: 0 });
    try {
      if (this.android) {
        const a = await updateApi.checkAndroid();
        if (a?.available) {
          this.set({ info: { version: a.version, date: a.pub_date || this.now().toISOString(), body: a.notes || translate('update.new_version_available') }, state: 'available' });
        } else {
          this.set({ state: 'not-available' });
        }
      } else {
        const u = await transport().invoke<DesktopUpdate | null>('plugin:updater|check');
        if (u) {
          this.set({ info: { version: u.version, date: u.date || this.now().toISOString(), body: u.body || translate('update.new_version_available') }, state: 'available' });
        } else {
          this.set({ state: 'not-available' });
        }
      }
    } catch (e) {
      console.error('Failed to check for updates:', e);
      // Without the desktop program's updater (a page in a plain browser) there is nothing to ask.
      this.set({ error: updateFailureWords(failureText(e, '')), state: 'error' });
      throw e;
    }
  }

  /** Downloads and installs the offered version; a failure ends in "error" and is passed on. */
  async install(): Promise<void> {
    try {
      if (this.android) await this.installAndroid();
      else await this.installDesktop();
    } catch (e) {
      console.error('Failed to download and install update:', e);
      this.set({ error: updateFailureWords(failureText(e, '')), state: 'error' });
      throw e;
    }
  }

  private async installAndroid(): Promise<void> {
    const a = await updateApi.checkAndroid();
    if (!a?.available) throw new Error('No update available');
    this.set({ state: 'downloading', progress: 0 });
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await transport().listen<{ percent?: number }>(ANDROID_PROGRESS_EVENT, (e) => {
        const percent = Number(e.payload?.percent);
        if (Number.isFinite(percent) && this.current.state === 'downloading') this.set({ progress: Math.min(percent, 99) });
      });
      const path = await updateApi.downloadAndroid(a.url);
      this.set({ state: 'installing', progress: 100 });
      await transport().invoke('plugin:iposprinter|install_apk', { payload: { path } });
      this.set({ state: 'completed' });
    } finally {
      unlisten?.();
    }
  }

  private async installDesktop(): Promise<void> {
    const u = await transport().invoke<DesktopUpdate | null>('plugin:updater|check');
    if (!u) throw new Error('No update available');
    this.set({ state: 'downloading', progress: 0 });
    let expected = 0;
    let received = 0;
    let unlisten: Unlisten | null = null;
    try {
      unlisten = await transport().listen<{ event?: string; data?: { contentLength?: number; chunkLength?: number } }>(UPDATER_EVENT, (e) => {
        const { event, data } = e.payload ?? {};
        if (event === 'Started') {
          expected = Number(data?.contentLength) > 0 ? Number(data?.contentLength) : 0;
          this.set({ state: 'downloading', progress: 0 });
        } else if (event === 'Progress') {
          received += Number(data?.chunkLength) || 0;
          if (expected > 0) this.set({ progress: Math.min((received * 100) / expected, 99) });
        } else if (event === 'Finished') {
          this.set({ state: 'installing', progress: 100 });
        }
      });
      await transport().invoke('plugin:updater|download_and_install', { rid: u.rid });
    } finally {
      unlisten?.();
    }
    this.set({ state: 'completed', progress: 100 });
    this.later(() => {
      transport()
        .invoke('plugin:process|restart')
        .catch((e: unknown) => {
          console.error('Failed to restart application:', e);
          this.set({ error: translate('update.restart_failed'), state: 'error' });
        });
    }, RESTART_DELAY_MS);
  }
}

/** Whether the dialog may be closed in this state. */
export function closable(state: UpdateState): boolean {
  return state !== 'checking' && state !== 'downloading' && state !== 'installing';
}
