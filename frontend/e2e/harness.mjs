// Shared pieces of the browser runs: the headless core in bridge mode, Debian's Chromium,
// a tiny test runner that prints "N passed, M failed".
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';

export const CHROMIUM = '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function requireChromium() {
  if (!existsSync(CHROMIUM)) {
    console.error(`FAIL ${CHROMIUM} is missing: run scripts/setup.sh (it installs Debian's chromium)`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
}

// Folders made by tempDir, removed when the run's process exits.
const madeDirs = [];
process.on('exit', () => {
  for (const dir of madeDirs) rmSync(dir, { recursive: true, force: true });
});

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  madeDirs.push(dir);
  return dir;
}

export function artifactsDir() {
  const dir = process.env.DORVANT_ARTIFACTS ?? join(process.cwd(), 'test-artifacts');
  mkdirSync(dir, { recursive: true });
  return dir;
}

export const secret = () => randomBytes(12).toString('hex');

/** A child program that must not outlive the run, however the run ends. */
export function killOnExit(child) {
  const kill = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  };
  process.once('exit', kill);
  child.once('exit', () => process.removeListener('exit', kill));
  return child;
}

/** Lines of a child's stream, each handed to every waiter until one matches. */
export function lineWatcher(stream) {
  const lines = [];
  const waiters = new Set();
  createInterface({ input: stream }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiters]) if (w.test(line)) {
      waiters.delete(w);
      w.resolve(line);
    }
  });
  return {
    lines,
    wait(test, ms, what) {
      const found = lines.find(test);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const w = { test, resolve };
        waiters.add(w);
        setTimeout(() => {
          if (waiters.delete(w)) reject(new Error(`timed out waiting for ${what}`));
        }, ms);
      });
    },
  };
}

/** The headless core serving `dist` over a loopback WebSocket bridge with a fresh data folder. */
export async function startCore({ dist, env = {} }) {
  // ctest names the program; a run by hand (`npm run test:browser`) takes the default build's.
  const exe = process.env.DORVANT_HEADLESS ?? new URL('../../build/tools/dorvant-headless', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-headless at ${exe}: build the core, or set DORVANT_HEADLESS`);
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`no front-end build in ${dist}`);
  const dataDir = tempDir('dorvant-e2e-data-');
  const token = secret();
  const child = spawn(exe, ['--data-dir', dataDir, '--ws', '127.0.0.1:0', '--token', token, '--assets', dist], {
    env: { ...process.env, ...env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  killOnExit(child);
  const out = lineWatcher(child.stdout);
  const err = lineWatcher(child.stderr);
  const line = await out.wait((l) => l.includes('"listening"'), 60000, 'the bridge to listen');
  const address = JSON.parse(line).listening;
  return {
    origin: `http://${address}`,
    token,
    dataDir,
    stderr: err.lines,
    url: (path) => `http://${address}${path}${path.includes('?') ? '&' : '?'}bridge_token=${token}`,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => {
        if (child.exitCode !== null) r();
        else child.once('exit', r);
        setTimeout(r, 10000);
      });
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The pump simulator program (tests/fakes/pump_sim_main.cpp) on a pseudo-terminal: `port` is
 *  the line to give the dispenser port; `send` plays the customer ("lift 1", "hang 1"); `nozzle`
 *  asks the pump what it measured on a nozzle. */
export async function startPumpSim(args = []) {
  const exe = process.env.DORVANT_PUMP_SIM ?? new URL('../../build/dorvant-pump-sim', import.meta.url).pathname;
  if (!existsSync(exe)) throw new Error(`no dorvant-pump-sim at ${exe}: build the core, or set DORVANT_PUMP_SIM`);
  const child = killOnExit(spawn(exe, args, { stdio: ['pipe', 'pipe', 'inherit'] }));
  const out = lineWatcher(child.stdout);
  const port = await out.wait((l) => l.startsWith('/'), 60000, 'the pump simulator to open its line');
  const send = (line) => child.stdin.write(`${line}\n`);
  return {
    port,
    send,
    async nozzle(address) {
      const seen = out.lines.length;
      send(`nozzle ${address}`);
      const line = await out.wait((l) => l.startsWith('{') && out.lines.indexOf(l, seen) >= seen, 60000, `nozzle ${address} of the pump`);
      return JSON.parse(line);
    },
    stop: () => endByInput(child),
  };
}

/** Ends a test peer program that stops when its standard input closes; waits for its exit. */
export async function endByInput(child) {
  child.stdin.end();
  await new Promise((r) => {
    if (child.exitCode !== null) r();
    else child.once('exit', r);
    setTimeout(r, 10000);
  });
}

/** A keyboard-wedge reader (card reader, barcode scanner) typing `text` and Enter into the page,
 *  not into a field: every key is dispatched in one evaluation inside the page, so the burst
 *  arrives within the reader's pause however loaded the machine is. */
export async function wedgeType(page, text) {
  await page.evaluate((keys) => {
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    for (const key of keys) document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }, [...text, 'Enter']);
}

/** A litre unit, a fuel group and the fuel "Бензин АИ-92" selling at 12 500 from 2020, made
 *  through `data` (a command's envelope data); answers { unit, group, fuel }. */
export async function saveFuel(data) {
  const unit = await data('save_unit', { id: null, name: 'Литр', short_name: 'л' });
  const group = await data('save_group', { id: null, group_type: 'Product', mark_id: null, name: 'Топливо', parent_id: null, discount_ids: [] });
  const fuel = await data('save_product', {
    id: null, name: 'Бензин АИ-92', short_name: 'АИ-92', product_type: 'FuelLiquid', unit_id: unit.id, bar_code: '4780000000921',
    article: '921', group_id: group.id, discount_ids: [], tax_ids: [], image_paths: [],
  });
  await data('save_price', { product_id: fuel.id, price_type: 'Sale', value: '12500', start_time: '2020-01-01T00:00:00Z' });
  return { unit, group, fuel };
}

/** Uploads `picture` into the product form `form` through the browser's file chooser and waits
 *  for its tile. */
export async function uploadPicture(page, form, picture) {
  const chooser = page.waitForEvent('filechooser', { timeout: 15000 });
  await form.getByRole('button', { name: 'Загрузить фото' }).click();
  await (await chooser).setFiles(picture);
  await form.getByTestId('image-tile').first().waitFor({ timeout: 15000 });
}

/** Thrown by a case whose precondition the core does not offer yet. */
export class Skip extends Error {}

// What a run prints when a case stalls or fails: each session adds a report (its core's last
// log lines, the page's state) so that a stuck case names what it waited on instead of running
// into ctest's limit silently, and a failed one shows what the page and the core showed then.
const stallReports = [];
export function addStallReport(report) {
  stallReports.push(report);
}

async function reportState(headline) {
  console.log(headline);
  for (const report of stallReports) {
    try {
      const text = await Promise.race([report(), new Promise((r) => setTimeout(() => r('(the report did not answer in 10 s)'), 10000))]);
      if (text) console.log(text);
    } catch (e) {
      console.log(`(a stall report failed: ${e?.message ?? e})`);
    }
  }
}

/** Runs the named cases in order; a case throws to fail. Prints the closing count line. A case
 *  that has not ended after `stallSeconds` (DORVANT_CASE_LIMIT_S, 300 by default) is reported
 *  and the run ends with a failure: a stuck browser or core would stall every later case too. */
export async function runCases(cases, { stallSeconds = Number(process.env.DORVANT_CASE_LIMIT_S ?? 300) } = {}) {
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  for (const [name, fn] of cases) {
    const start = Date.now();
    let watchdog;
    const stalled = new Promise((resolve) => {
      watchdog = setTimeout(() => resolve(true), stallSeconds * 1000);
    });
    try {
      const outcome = await Promise.race([fn().then(() => false), stalled]);
      if (outcome) {
        await reportState(`STALL ${name}: no end after ${stallSeconds} s`);
        console.log(`FAIL ${name}: stalled`);
        console.log(`${passed} passed, ${failed + 1} failed`);
        process.exit(1);
      }
      passed += 1;
      console.log(`PASS ${name} (${Date.now() - start} ms)`);
    } catch (e) {
      if (e instanceof Skip) {
        skipped += 1;
        console.log(`SKIP ${name}: ${e.message}`);
        continue;
      }
      failed += 1;
      console.log(`FAIL ${name}: ${e?.stack ?? e}`);
      await reportState(`The state after the failure of ${name}:`);
    } finally {
      clearTimeout(watchdog);
    }
  }
  console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
  return failed === 0;
}

/** Keeps every page the front end prints (its frame is removed a second after printing);
 *  call before the first navigation, then read them with printedPages. */
export async function keepPrintedPages(page) {
  await page.addInitScript(() => {
    window.__printed = [];
    const srcdoc = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, 'srcdoc');
    Object.defineProperty(HTMLIFrameElement.prototype, 'srcdoc', {
      configurable: true,
      get() {
        return srcdoc.get.call(this);
      },
      set(v) {
        window.__printed.push(v);
        srcdoc.set.call(this, v);
      },
    });
  });
}

export const printedPages = (page) => page.evaluate(() => window.__printed ?? []);

/** The text pieces of a PDF as it sets them (a word broken over two lines is two pieces). */
export async function pdfPieces(bytes) {
  const doc = await getDocument({ data: new Uint8Array(bytes), useSystemFonts: false, disableFontFace: true }).promise;
  const pieces = [];
  for (let i = 1; i <= doc.numPages; i++) {
    const content = await (await doc.getPage(i)).getTextContent();
    for (const it of content.items) if (it.str.trim()) pieces.push(it.str.trim());
  }
  return pieces;
}

/** The text of a PDF, a line per page. */
export async function pdfText(bytes) {
  const doc = await getDocument({ data: new Uint8Array(bytes), useSystemFonts: false, disableFontFace: true }).promise;
  const lines = [];
  for (let i = 1; i <= doc.numPages; i++) {
    const content = await (await doc.getPage(i)).getTextContent();
    lines.push(content.items.map((it) => it.str).join(' '));
  }
  return lines.join('\n');
}

/** A CUPS scheduler of the test's own (Debian's cupsd, run as root) on a socket in a temporary
 *  folder, with print queues that capture every job to a file. The core reaches it through
 *  CUPS_SERVER. `queue(name, { makeDefault })` adds a queue; `captured(name)` reads what was
 *  printed on it; `waitForJob(name, since, done, what)` waits for a finished job. Answers
 *  null (with the reason in `why`) when cupsd cannot be run here. */
export async function startCupsScheduler() {
  const cupsd = '/usr/sbin/cupsd';
  if (!existsSync(cupsd) || !existsSync('/usr/sbin/lpadmin')) return { why: 'cupsd or lpadmin is not installed (packages cups-daemon, cups-client)' };
  const dir = tempDir('dorvant-cups-');
  chmodSync(dir, 0o755);
  for (const sub of ['spool', 'cache', 'state', 'log', 'ppd', 'bin/backend']) mkdirSync(join(dir, sub), { recursive: true });
  mkdirSync(join(dir, 'tmp'), { mode: 0o777 });
  chmodSync(join(dir, 'tmp'), 0o777);
  symlinkSync('/usr/lib/cups/daemon', join(dir, 'bin/daemon'));
  writeFileSync(
    join(dir, 'bin/backend/capture'),
    '#!/bin/sh\n# capture:/path appends every job, byte for byte, to that file.\n' +
      'if [ $# -eq 0 ]; then echo \'direct capture "Unknown" "Capture to file"\'; exit 0; fi\n' +
      'out="${DEVICE_URI#capture:}"\nif [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi\n',
    { mode: 0o755 },
  );
  const socket = join(dir, 'cups.sock');
  writeFileSync(
    join(dir, 'cupsd.conf'),
    `Listen ${socket}\nLogLevel info\nBrowsing No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n` +
      '<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n',
    { mode: 0o644 },
  );
  writeFileSync(
    join(dir, 'cups-files.conf'),
    `ServerRoot ${dir}\nServerBin ${join(dir, 'bin')}\nRequestRoot ${join(dir, 'spool')}\nCacheDir ${join(dir, 'cache')}\n` +
      `StateDir ${join(dir, 'state')}\nTempDir ${join(dir, 'tmp')}\nAccessLog ${join(dir, 'log/access_log')}\n` +
      `ErrorLog ${join(dir, 'log/error_log')}\nPageLog ${join(dir, 'log/page_log')}\nSandboxing Relaxed\n`,
    { mode: 0o644 },
  );
  const child = spawn(cupsd, ['-f', '-c', join(dir, 'cupsd.conf'), '-s', join(dir, 'cups-files.conf')], { stdio: 'ignore' });
  const killIt = () => child.kill('SIGKILL');
  process.once('exit', killIt);
  const env = { ...process.env, CUPS_SERVER: socket };
  const run = (args) => spawnSync(args[0], args.slice(1), { env, stdio: 'ignore' }).status;
  const deadline = Date.now() + 60000;
  while (!(existsSync(socket) && run(['/usr/bin/lpstat', '-r']) === 0)) {
    if (child.exitCode !== null) return { why: `cupsd exited at start; see ${join(dir, 'log/error_log')}` };
    if (Date.now() > deadline) {
      killIt();
      return { why: 'cupsd did not answer within 60 s' };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  const out = (name) => join(dir, `${name}.out`);
  const captured = (name) => (existsSync(out(name)) ? readFileSync(out(name)) : Buffer.alloc(0));
  return {
    server: socket,
    queue(name, { makeDefault = false } = {}) {
      writeFileSync(out(name), '', { mode: 0o666 });
      chmodSync(out(name), 0o666);
      if (run(['/usr/sbin/lpadmin', '-p', name, '-E', '-v', `capture:${out(name)}`]) !== 0) throw new Error(`lpadmin refused the queue ${name}`);
      if (makeDefault && run(['/usr/sbin/lpadmin', '-d', name]) !== 0) throw new Error(`lpadmin refused the default ${name}`);
    },
    captured,
    /** Waits (up to 60 s) until what the queue got after its first `since` bytes passes `done`;
     *  answers those bytes. */
    async waitForJob(name, since, done, what) {
      const until = Date.now() + 60000;
      for (;;) {
        const bytes = captured(name).subarray(since);
        if (bytes.length > 0 && done(bytes)) return bytes;
        if (Date.now() > until) throw new Error(`the printer ${name} did not get ${what} within 60 s (${bytes.length} bytes arrived)`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    stop() {
      killIt();
      process.removeListener('exit', killIt);
    },
  };
}

/** Polls `probe` until it answers truthy, with a generous deadline. */
export async function until(probe, what, ms = 60000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/** Makes `lang` ("ru" or "uz") the interface language of `page` from its next load on. */
export async function setLanguage(page, lang) {
  await page.evaluate((l) => {
    const stored = JSON.parse(localStorage.getItem('settings-storage') ?? '{"state":{"data":{}},"version":3}');
    stored.state.data = { ...stored.state.data, lang: l };
    localStorage.setItem('settings-storage', JSON.stringify(stored));
  }, lang);
}
