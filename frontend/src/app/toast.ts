// The one toast notifier. Descriptions go through translate: catalogue keys show their text;
// an error's text is shown as a sentence in the page's language (lib/errorText.ts).
import { translate } from '@/i18n';
import { errorSentence } from '@/lib/errorText';

export interface ToastMessage {
  severity: 'error' | 'success' | 'info' | 'warn';
  summary: string;
  detail: string;
  life: number;
  closable: boolean;
  action?: { label: string; run: () => void };
}

type Sink = (message: ToastMessage) => void;
let sink: Sink | null = null;
const queued: ToastMessage[] = [];

/** The toast host (or a test) receives the messages; earlier ones are handed over at once. */
export function setToastSink(next: Sink | null): void {
  sink = next;
  if (sink) for (const m of queued.splice(0)) sink(m);
}

function show(message: ToastMessage): void {
  if (sink) sink(message);
  else queued.push(message);
}

export const TOAST_LIFE_MS = 3000;

export function showErrorToast(key: string): void {
  show({ severity: 'error', summary: translate('title.error'), detail: errorSentence(key), life: TOAST_LIFE_MS, closable: true });
}

export function showSuccessToast(key: string): void {
  show({ severity: 'success', summary: translate('title.success'), detail: translate(key), life: TOAST_LIFE_MS, closable: true });
}

/** A blue notice without a title (a long load under way). */
export function showInfoToast(key: string): void {
  show({ severity: 'info', summary: '', detail: translate(key), life: TOAST_LIFE_MS, closable: true });
}

/** An amber notice without a title, shown for `life` ms. */
export function showWarnToast(key: string, life = TOAST_LIFE_MS): void {
  show({ severity: 'warn', summary: '', detail: translate(key), life, closable: true });
}

export function showErrorWithAction(key: string, label: string, action: () => void): void {
  show({
    severity: 'error',
    summary: translate('title.error'),
    detail: errorSentence(key),
    life: TOAST_LIFE_MS,
    closable: false,
    action: { label, run: action },
  });
}

/** The text of a failure, for `showErrorToast`. */
export function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === 'string' ? e : 'error.unknown_error';
}
