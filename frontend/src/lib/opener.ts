// Handing an address to the system: web, mail and telephone addresses only.
import { transport } from '@/app/transport';

const ALLOWED = /^(https?:\/\/|mailto:|tel:)/i;

export function isOpenableUrl(url: string): boolean {
  // eslint-disable-next-line no-control-regex -- control characters are what this refuses
  return ALLOWED.test(url.trim()) && !/[\s\u0000-\u001f]/.test(url.trim());
}

/** Opens the address with the system's handler; false when it is not allowed or fails. */
export async function openExternal(url: string): Promise<boolean> {
  if (!isOpenableUrl(url)) return false;
  try {
    await transport().invoke('plugin:opener|open_url', { url: url.trim() });
    return true;
  } catch {
    const win = window.open(url.trim(), '_blank', 'noopener,noreferrer');
    return win !== null;
  }
}
