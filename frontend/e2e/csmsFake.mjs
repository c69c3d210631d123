// The fake charging service's program for the EV browser runs (tests/fakes/csms_server_main.cpp,
// started on loopback): its first line is its base URL, then one line per request it receives; each
// line written to it is an order (push, answer, transactions), acknowledged once in force.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { endByInput, lineWatcher } from './harness.mjs';

export async function startCsmsFake(guard = 60000) {
  const exe = process.env.DORVANT_CSMS_SERVER ?? new URL('../../build/dorvant-csms-server', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-csms-server at ${exe}: build it, or set DORVANT_CSMS_SERVER`);
  const child = spawn(exe, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = lineWatcher(child.stdout);
  let orders = 0;
  const url = (await out.wait((l) => l.startsWith('http'), 30000, 'the charging service to listen')).trim();
  return {
    url,
    // Resolves once the fake has taken the order (it answers "ORDERED <n>" for the n-th).
    order: (line) => {
      const n = ++orders;
      child.stdin.write(`${line}\n`);
      return out.wait((l) => l === `ORDERED ${n}`, guard, `the fake charging service to take order ${n}`);
    },
    request: (method, prefix, what) => out.wait((l) => l.startsWith(`REQUEST ${method} ${prefix}`), guard, what),
    /** The first request of `method` under `prefix` whose line `test` accepts (one after another like it). */
    requestWhere: (method, prefix, test, what) => out.wait((l) => l.startsWith(`REQUEST ${method} ${prefix}`) && test(l), guard, what),
    /** Resolves once the n-th event stream is open: an event pushed after it reaches the core. */
    stream: (n = 1) => out.wait((l) => l === `STREAM ${n}`, guard, `event stream ${n} of the fake charging service to open`),
    stop: () => endByInput(child),
  };
}

/** A waiter for locators of `page` whose timeout says where the page was and what it showed. */
export function seenOn(page, guard = 60000) {
  return async (locator) => {
    try {
      await locator.waitFor({ timeout: guard });
    } catch (e) {
      const text = await page.locator('body').innerText().catch(() => '');
      throw new Error(`${e.message}\nat ${page.url()} the page shows:\n${text.slice(0, 1500)}`);
    }
  };
}

/** Puts the window in the charging-service mode (kept in its local settings) as the service's login
 *  leaves it: the mode is active, and the core keeps the token. */
export async function enterCsmsMode(page, csmsUrl) {
  await page.evaluate((url) => {
    const stored = JSON.parse(localStorage.getItem('settings-storage') ?? '{"state":{"data":{}},"version":3}');
    stored.state.data = { ...stored.state.data, appMode: 'csms' };
    localStorage.setItem('settings-storage', JSON.stringify(stored));
    localStorage.setItem('csms-mode-storage', JSON.stringify({ state: { isActive: true, csmsUrl: url, user: null }, version: 0 }));
  }, csmsUrl);
}
