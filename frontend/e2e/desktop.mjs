// The desktop program under a virtual X server shows the login screen from its packed assets.
// Records the time from the program's start to the painted login screen, and a screenshot.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifactsDir, lineWatcher, runCases, secret, tempDir } from './harness.mjs';

const program = process.env.DORVANT_PROGRAM;
if (!program || !existsSync(program)) {
  console.error('FAIL DORVANT_PROGRAM must name the dorvant program');
  console.log('0 passed, 1 failed');
  process.exit(1);
}
const artifacts = artifactsDir();
const xvfb = spawn('/usr/bin/Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
  stdio: ['ignore', 'pipe', 'ignore'],
});
const display = `:${(await lineWatcher(xvfb.stdout).wait(() => true, 30000, 'Xvfb')).trim()}`;
const home = tempDir('dorvant-desktop-');
const dir = (name) => {
  const p = join(home, name);
  mkdirSync(p, { recursive: true });
  return p;
};
const env = {
  ...process.env,
  DISPLAY: display,
  HOME: dir('home'),
  XDG_DATA_HOME: dir('data'),
  XDG_RUNTIME_DIR: dir('runtime'),
  XDG_CONFIG_HOME: dir('config'),
  XDG_CACHE_HOME: dir('cache'),
  DORVANT_TEST_HOOKS: '1',
  DORVANT_ADMIN_PASSWORD: secret(),
  DORVANT_OPERATOR_PASSWORD: secret(),
  WAYLAND_DISPLAY: '',
  GDK_BACKEND: 'x11',
  NO_COLOR: '1',
};
const bench = {};
const started = Date.now();
const app = spawn(program, [], { env, stdio: ['pipe', 'pipe', 'pipe'] });
const out = lineWatcher(app.stdout);
lineWatcher(app.stderr);

const ok = await runCases([
  [
    'the program shows the login screen of the packed front end',
    async () => {
      await out.wait((l) => l.startsWith('[TEST] page main:') && l.includes('Вход в систему'), 120000, 'the login screen');
      bench.start_to_login_text_ms = Date.now() - started;
      app.stdin.write(
        "eval main (() => { let n = 0; const show = () => { const v = document.documentElement.dataset.loginPainted; " +
          "if (!v && n++ < 300) { setTimeout(show, 100); return; } const d = document.createElement('div'); " +
          "d.textContent = 'perf:' + (v || -1) + ':' + Math.round(performance.timeOrigin); document.body.appendChild(d); }; show(); })()\n",
      );
      const line = await out.wait((l) => /perf:-?\d+:\d+/.test(l), 60000, 'the paint time');
      const [, painted, origin] = line.match(/perf:(-?\d+):(\d+)/);
      bench.page_login_painted_ms = Number(painted);
      bench.start_to_page_origin_ms = Number(origin) - started;
      bench.start_to_login_painted_ms = Number(origin) + Number(painted) - started;
      if (Number(painted) < 0) throw new Error('the login screen set no paint mark');
    },
  ],
  [
    'the screen shows the login card, not a blank window',
    async () => {
      const shot = join(artifacts, 'desktop-login.png');
      let colours = 0;
      for (let i = 0; i < 40 && colours <= 2; i += 1) {
        if (i) await new Promise((r) => setTimeout(r, 250));
        execFileSync('import', ['-window', 'root', shot], { env });
        colours = Number(execFileSync('convert', [shot, '-format', '%k', 'info:']).toString());
      }
      if (colours <= 2) throw new Error(`blank screen (${colours} colours)`);
      const tree = execFileSync('xwininfo', ['-root', '-tree'], { env }).toString();
      if (!tree.includes('"Dorvant v0.5.6"')) throw new Error(`the title is not "Dorvant v0.5.6":\n${tree}`);
    },
  ],
]);

writeFileSync(join(artifacts, 'desktop-bench.json'), JSON.stringify(bench, null, 2));
console.log(`bench ${JSON.stringify(bench)}`);
app.stdin.write('close main\n');
await new Promise((r) => {
  app.once('exit', r);
  setTimeout(() => {
    app.kill('SIGKILL');
    r();
  }, 20000);
});
xvfb.kill('SIGTERM');
process.exit(ok ? 0 : 1);
