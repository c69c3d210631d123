// Help: the documentation of this version in the interface language, opened by the first way
// that works: the shell's URL opener, the shell object itself, a new browser window, a link.
import { transport } from '@/app/transport';

/** Where the documentation lives. */
export const HELP_HOST = 'https://docs.dorvant.uz';

/** "/ru/documents/dorvant/v0.5.6": the language without region, the version with a leading
 *  "v", or "latest" while the version is unknown. */
export function helpUrl(language: string, version: string | null): string {
  const lang = (language.split(/[-_]/)[0] || 'ru').toLowerCase();
  const v = version ? (version.startsWith('v') ? version : `v${version}`) : 'latest';
  return `${HELP_HOST}/${encodeURIComponent(lang)}/documents/dorvant/${encodeURIComponent(v)}`;
}

export interface HelpWays {
  openers: (() => Promise<boolean>)[];
  copy: (text: string) => Promise<void>;
  alert: (text: string) => void;
}

/** The browser's ways, in order. */
export function browserWays(url: string, win: Window = window): HelpWays {
  return {
    openers: [
      async () => {
        await transport().invoke('plugin:opener|open_url', { url });
        return true;
      },
      async () => {
        const shell = win.__DORVANT__;
        if (!shell) return false;
        await shell.invoke('plugin:opener|open_url', { url });
        return true;
      },
      () => Promise.resolve(win.open(url, '_blank', 'noopener,noreferrer') !== null),
      () => {
        const link = win.document.createElement('a');
        link.href = url;
        link.target = '_blank';
        link.rel = 'noopener noreferrer';
        win.document.body.appendChild(link);
        link.click();
        link.remove();
        return Promise.resolve(true);
      },
    ],
    copy: (text) => win.navigator.clipboard.writeText(text),
    alert: (text) => win.alert(text),
  };
}

/** Tries each way in turn; when none opens the page, copies the address and says so. */
export async function openHelp(url: string, ways: HelpWays = browserWays(url)): Promise<void> {
  for (const open of ways.openers) {
    try {
      if (await open()) return;
    } catch {
      /* the next way */
    }
  }
  try {
    await ways.copy(url);
    ways.alert(`Help URL copied to clipboard: ${url}`);
  } catch {
    ways.alert(`Please manually open: ${url}`);
  }
}
