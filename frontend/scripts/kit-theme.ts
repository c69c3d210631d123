// Writes the component kit's theme into src/kit-theme/ (run: npx vite-node scripts/kit-theme.ts).
import { writeFileSync } from 'node:fs';
import light from 'primereact/resources/themes/lara-light-amber/theme.css?raw';
import dark from 'primereact/resources/themes/lara-dark-amber/theme.css?raw';
import lightOther from 'primereact/resources/themes/lara-light-blue/theme.css?raw';
import darkOther from 'primereact/resources/themes/lara-dark-blue/theme.css?raw';
import { buildKitTheme } from '../src/kit-theme/kitTheme';

const theme = buildKitTheme({ light, dark, lightOther, darkOther });
for (const [part, text] of Object.entries(theme)) {
  const path = new URL(`../src/kit-theme/kit-${part}.css`, import.meta.url).pathname;
  writeFileSync(path, text);
  console.log(`${path}: ${text.length} characters`);
}
