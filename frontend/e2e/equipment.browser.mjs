// The equipment screens in Chromium against the headless core: a port, a dispenser with two
// nozzles on a Sanki pump simulator (e2e/sanki_pump.py on a pseudo-terminal), the dispenser
// screen listing them, a diagnostic read answered by the pump, and the tank monitoring board.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { runCases } from './harness.mjs';
import { startSession } from './session.mjs';

const session = await startSession();
const { page, coreCall, core, artifacts } = session;

/** The pump simulator; its first output line is the line's path. */
const python = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const pump = spawn(python, [new URL('./sanki_pump.py', import.meta.url).pathname], {
  stdio: ['pipe', 'pipe', 'inherit'],
  env: { ...process.env, PUMP_VERSION: 'V2.07' },
});
const portPath = await new Promise((resolve, reject) => {
  pump.stdout.once('data', (d) => resolve(String(d).trim()));
  pump.once('error', reject);
  setTimeout(() => reject(new Error('the pump simulator did not start')), 30000);
});

async function saved(cmd, params) {
  const answer = await coreCall(cmd, { params });
  const data = answer?.reply?.result?.data;
  if (!data?.id) throw new Error(`${cmd} failed: ${JSON.stringify(answer)}`);
  return data.id;
}

let dispenserId = null;

const ok = await runCases([
  [
    'a configured dispenser is listed with its port and nozzles',
    async () => {
      await session.logInAdmin();
      const portId = await saved('save_dispenser_port', { id: null, protocol: 'Sanki', port_name: portPath, port_speed: 9600 });
      dispenserId = await saved('save_dispenser', {
        id: null,
        name: 'Колонка 1',
        base_address: 1,
        port_id: portId,
        camera_id: null,
        state: 'Active',
        dispenser_type: 'FuelLiquid',
        csms_charge_point_id: null,
        max_single_volume: '999.99',
      });
      for (const address of [1, 2]) await saved('save_nozzle', { id: null, address, dispenser_id: dispenserId });
      await page.goto(core.url('/dispensers/'));
      const row = page.getByRole('row', { name: /Колонка 1/ });
      await row.waitFor({ timeout: 15000 });
      const text = await row.innerText();
      if (!text.includes(portPath) || !/\b2\b/.test(text)) throw new Error(`the row shows ${text}`);
      await row.getByRole('button', { name: 'Управление шлангами' }).click();
      const dialog = page.getByRole('dialog', { name: /Управление шлангами для Колонка 1/ });
      await dialog.waitFor();
      const nozzleRows = await dialog.getByRole('row').count();
      if (nozzleRows < 3) throw new Error(`the nozzle dialog lists ${nozzleRows - 1} nozzles`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'hidden' });
    },
  ],
  [
    'the software version read shows the pump simulator answer',
    async () => {
      await page.getByRole('row', { name: /Колонка 1/ }).getByRole('button', { name: 'Диагностика' }).click();
      const dialog = page.getByRole('dialog', { name: /Диагностика — Колонка 1/ });
      await dialog.waitFor();
      const row = dialog.getByTestId('diagnostics-software_version');
      // The port is polled once the reload after the configuration burst has run.
      const answer = dialog.getByTestId('answer-software_version');
      for (let attempt = 0; attempt < 10; attempt += 1) {
        await row.getByRole('button', { name: 'Запросить' }).click();
        try {
          await answer.filter({ hasText: 'V2.07' }).waitFor({ timeout: 1500 });
          break;
        } catch {
          if (attempt === 9) throw new Error(`no answer: ${await answer.innerText()}`);
        }
      }
      await page.screenshot({ path: join(artifacts, 'equipment-diagnostics.png') });
      await page.keyboard.press('Escape');
    },
  ],
  [
    'tank monitoring shows the tanks with their levels',
    async () => {
      await saved('save_tank', {
        id: null,
        name: 'Резервуар АИ-92',
        protocol: null,
        address: 200,
        server_address: null,
        server_port: null,
        port_name: null,
        port_speed: null,
        product_id: 'no-product',
        balance: '4500',
        volume_max: '20000',
      });
      await page.goto(core.url('/tank_monitoring/'));
      const card = page.getByTestId('tank-card').filter({ hasText: 'Резервуар АИ-92' });
      await card.waitFor({ timeout: 15000 });
      const text = await card.innerText();
      if (!text.includes('23%') || !text.includes('ID 200')) throw new Error(`the card shows ${text}`);
      await page.screenshot({ path: join(artifacts, 'equipment-tanks.png') });
    },
  ],
]);

pump.stdin.end();
await session.close();
if (session.consoleErrors.length) console.log(`page errors: ${session.consoleErrors.join(' | ')}`);
process.exit(ok && session.consoleErrors.length === 0 ? 0 : 1);
