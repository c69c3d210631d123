// Saving an exported file: the shell's save dialog and file write where the shell offers them,
// else a download of the webview under the same name.
import { transport } from '@/app/transport';

export interface SaveFilter {
  name: string;
  extensions: string[];
}

export type SaveOutcome = 'saved' | 'cancelled';

/** Hands the bytes to the webview as a download named `filename`. */
export function downloadFile(bytes: Uint8Array | string, filename: string, mime: string): void {
  const blob = new Blob([bytes], { type: mime });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** A failure of the shell to take the call at all (no such command, not granted here, no
 *  bridge). A refusal of the call itself (a path outside its scope) is no such failure. */
function unreachable(e: unknown): boolean {
  const text = e instanceof Error ? e.message : String(e);
  return /^Command \S+ (not found|not allowed by ACL)$|^bridge (closed|connection failed)$/.test(text.trim());
}

/** The native save dialog, then the write; without them (or when they cannot be reached) the
 *  download. A dismissed dialog is a cancellation. */
export async function saveFile(bytes: Uint8Array | string, filename: string, filter: SaveFilter, mime: string): Promise<SaveOutcome> {
  let path: string | null;
  try {
    path = await transport().invoke<string | null>('plugin:dialog|save', { options: { defaultPath: filename, filters: [filter] } });
  } catch {
    downloadFile(bytes, filename, mime);
    return 'saved';
  }
  if (!path) return 'cancelled';
  const data = typeof bytes === 'string' ? new TextEncoder().encode(bytes) : bytes;
  try {
    if (data.length <= SAVE_PIECE) await transport().invoke('plugin:fs|write_file', { path, data: Array.from(data) });
    else await writeInPieces(path, data);
  } catch (e) {
    if (!unreachable(e)) throw e;
    downloadFile(bytes, filename, mime);
  }
  return 'saved';
}

/** The most bytes one call carries to the shell. A call's bytes travel as a list of numbers, some
 *  twenty times their size while they are sent and read, so a long file goes in pieces. */
export const SAVE_PIECE = 512 * 1024;

/** Writes a long file through a handle, a piece per call; the handle is closed whatever happens. */
async function writeInPieces(path: string, data: Uint8Array): Promise<void> {
  const rid = await transport().invoke<number>('plugin:fs|open', { path, options: { write: true, create: true, truncate: true } });
  const close = () => transport().invoke('plugin:resources|close', { rid });
  try {
    for (let at = 0; at < data.length; at += SAVE_PIECE) {
      await transport().invoke('plugin:fs|write', { rid, data: Array.from(data.subarray(at, at + SAVE_PIECE)) });
    }
  } catch (e) {
    await close().catch(() => undefined);
    throw e;
  }
  await close();
}
