// The one way a screen lets the person choose files. In the desktop window the shell's file
// dialog answers paths on this machine; in a browser the browser's own file chooser answers the
// files themselves (a page is never told their paths). A screen handles both kinds.
//
//   const chosen = await chooseFiles({ multiple: true, filterName: 'Images', extensions: ['png'] });
//   for (const f of chosen) f.kind === 'path' ? copyFrom(f.path) : send(f.name, await base64Of(f.file));
import { ShellTransport, transport } from '@/app/transport';

export type ChosenFile = { kind: 'path'; path: string; name: string } | { kind: 'file'; name: string; file: File };

export interface ChooseOptions {
  multiple: boolean;
  /** The filter's caption in the shell's dialog. */
  filterName: string;
  /** Extensions without the dot ("png"). */
  extensions: string[];
}

const baseName = (path: string) => path.split(/[\\/]/).pop() ?? path;

/** The shell's "open" dialog: the chosen paths (none when cancelled). */
async function shellDialog(options: ChooseOptions): Promise<ChosenFile[]> {
  const chosen = await transport().invoke<string[] | string | null>('plugin:dialog|open', {
    options: { multiple: options.multiple, directory: false, filters: [{ name: options.filterName, extensions: options.extensions }] },
  });
  const paths = Array.isArray(chosen) ? chosen : typeof chosen === 'string' ? [chosen] : [];
  return paths.filter((p): p is string => typeof p === 'string' && p !== '').map((path) => ({ kind: 'path', path, name: baseName(path) }));
}

/** The browser's chooser: an input of type "file", opened from the person's click. */
function browserChooser(options: ChooseOptions, doc: Document): Promise<ChosenFile[]> {
  return new Promise((resolve) => {
    const input = doc.createElement('input');
    input.type = 'file';
    input.multiple = options.multiple;
    input.accept = options.extensions.map((e) => `.${e}`).join(',');
    input.style.display = 'none';
    input.dataset.testid = 'file-chooser';
    const done = (files: ChosenFile[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => done(Array.from(input.files ?? []).map((file) => ({ kind: 'file', name: file.name, file }))));
    input.addEventListener('cancel', () => done([]));
    doc.body.appendChild(input);
    input.click();
  });
}

/** Which chooser serves this window. */
export function chooserKind(): 'shell' | 'browser' {
  return transport() instanceof ShellTransport ? 'shell' : 'browser';
}

export function chooseFiles(options: ChooseOptions, doc: Document = document): Promise<ChosenFile[]> {
  return chooserKind() === 'shell' ? shellDialog(options) : browserChooser(options, doc);
}

/** A file's bytes in standard base64. */
export function base64Of(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = typeof reader.result === 'string' ? reader.result : '';
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error('the file could not be read'));
    reader.readAsDataURL(file);
  });
}
