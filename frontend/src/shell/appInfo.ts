// The application's name and version from the shell (the core answers them too), and the
// window title "Dorvant v0.5.6".
import { transport } from '@/app/transport';

async function ask(pluginKey: string, coreCommand: string): Promise<string | null> {
  try {
    return String(await transport().invoke<string>(pluginKey));
  } catch {
    try {
      return String(await transport().invoke<string>(coreCommand));
    } catch {
      return null;
    }
  }
}

let version: Promise<string | null> | null = null;

export function appVersion(): Promise<string | null> {
  if (!version) version = ask('plugin:app|version', 'get_version');
  return version;
}

export function appName(): Promise<string | null> {
  return ask('plugin:app|name', 'get_name');
}

const TITLE_FALLBACK = /allow-set-title|not allowed|set_title/;

/** Sets the title through the shell, falling back to the core's `set_title`; silent. */
export async function setWindowTitle(): Promise<void> {
  const [name, ver] = await Promise.all([ask('plugin:app|name', 'get_name'), appVersion()]);
  if (!name || !ver) return;
  const title = `${name === 'dorvant' ? 'Dorvant' : name} v${ver}`;
  try {
    await transport().invoke('plugin:window|set_title', { value: title });
  } catch (e) {
    if (TITLE_FALLBACK.test(String(e))) {
      try {
        await transport().invoke('set_title', { title });
      } catch {
        /* the title stays */
      }
    }
  }
}
