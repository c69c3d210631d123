// A barcode scanner that types like a keyboard: its keys come within milliseconds of each other
// and end with Enter. Keys typed into a text field belong to that field, never to the reader.

/** A key more than this after the previous one starts a new code. */
export const KEY_GAP_MS = 50;
/** The collected text is dropped this long after the last key. */
export const DROP_AFTER_MS = 100;
/** Shorter codes are ignored. */
export const MIN_CODE_LENGTH = 6;

const TEXT_INPUT_TYPES = new Set(['', 'text', 'number', 'search', 'email', 'tel', 'url', 'password']);

/** True when a key aimed at this element belongs to the element (text fields, text areas,
 *  editable content). */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toLowerCase();
  if (tag === 'textarea') return true;
  if (tag === 'input') return TEXT_INPUT_TYPES.has((el.getAttribute('type') ?? '').toLowerCase());
  const editable = el.getAttribute('contenteditable');
  return el.isContentEditable === true || (editable !== null && editable !== 'false');
}

export interface KeyLike {
  key: string;
  target: EventTarget | null;
  ctrlKey?: boolean;
  altKey?: boolean;
  metaKey?: boolean;
  preventDefault: () => void;
}

export interface BarcodeReaderHooks {
  /** A complete code of at least the minimum length. */
  onCode: (code: string) => void;
  /** The text collected so far ("" when dropped or taken). */
  onProgress?: (text: string) => void;
  now?: () => number;
}

export class BarcodeReader {
  private text = '';
  private last = -Infinity;
  private dropTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly now: () => number;

  constructor(private readonly hooks: BarcodeReaderHooks) {
    this.now = hooks.now ?? (() => performance.now());
  }

  /** Feeds one keydown; answers whether the reader took it. */
  key(e: KeyLike): boolean {
    if (isTypingTarget(e.target) || e.ctrlKey || e.altKey || e.metaKey) return false;
    const at = this.now();
    if (at - this.last > KEY_GAP_MS) this.set('');
    this.last = at;
    if (e.key === 'Enter') {
      const code = this.text.trim();
      if (code === '') return false;
      e.preventDefault();
      this.set('');
      if (code.length >= MIN_CODE_LENGTH) this.hooks.onCode(code);
      return true;
    }
    if (e.key.length !== 1) return false;
    e.preventDefault();
    this.set(this.text + e.key);
    this.armDrop();
    return true;
  }

  dispose(): void {
    if (this.dropTimer) clearTimeout(this.dropTimer);
    this.dropTimer = null;
    this.text = '';
  }

  private armDrop(): void {
    if (this.dropTimer) clearTimeout(this.dropTimer);
    this.dropTimer = setTimeout(() => this.set(''), DROP_AFTER_MS);
  }

  private set(text: string): void {
    if (text === this.text) return;
    this.text = text;
    if (text === '' && this.dropTimer) {
      clearTimeout(this.dropTimer);
      this.dropTimer = null;
    }
    this.hooks.onProgress?.(text);
  }
}
