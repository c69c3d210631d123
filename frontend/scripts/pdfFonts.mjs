// The fonts of the PDF exports: DejaVu Sans from the system's fonts-dejavu-core (the receipts use
// the same family), emitted into the build as assets and named by the module "virtual:pdf-fonts".
// A PDF carries Cyrillic only with a font that has it; the files are fetched on the first export.
import { readFileSync } from 'node:fs';

const DIR = '/usr/share/fonts/truetype/dejavu';
const FONTS = { regular: 'DejaVuSans.ttf', bold: 'DejaVuSans-Bold.ttf' };
const ID = 'virtual:pdf-fonts';

export function pdfFonts() {
  let serving = false;
  return {
    name: 'dorvant-pdf-fonts',
    configResolved(config) {
      serving = config.command === 'serve';
    },
    resolveId(source) {
      return source === ID ? `\0${ID}` : null;
    },
    load(id) {
      if (id !== `\0${ID}`) return null;
      const lines = Object.entries(FONTS).map(([name, file]) => {
        const path = `${DIR}/${file}`;
        if (serving) return `export const ${name} = ${JSON.stringify(`/@fs${path}`)};`;
        let source;
        try {
          source = readFileSync(path);
        } catch {
          throw new Error(`${path} is missing: run scripts/setup.sh (it installs fonts-dejavu-core)`);
        }
        const ref = this.emitFile({ type: 'asset', name: file, source });
        return `export const ${name} = import.meta.ROLLUP_FILE_URL_${ref};`;
      });
      return lines.join('\n');
    },
  };
}
