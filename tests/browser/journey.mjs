// The main road in a real browser: a temporary instance served by zws on a
// free loopback port, Debian's chromium driven headless, and the journey of
// a person who signs in, reaches the portal, enters administration, signs
// out and mistypes a password; at a desktop and at a phone size. Any console
// error, script error or failed request of a page fails the run. Screenshots
// of every starter page at both sizes go to the output directory.
//
// usage: node journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { chromium } from 'playwright-core';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const [buildDir, outputDir, zwsArg] = process.argv.slice(2).map((p) => resolve(p));
if (!buildDir || !outputDir) {
  console.error('usage: node journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]');
  process.exit(2);
}
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const zwsProgram = zwsArg || join(buildDir, 'bin/zws');

const sizes = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];

// A port no socket uses now, below the ephemeral range where listeners bound
// to port 0 by other tests never are; found without connecting to anything.
function freePort() {
  const [low] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  const tables = ['/proc/net/tcp', '/proc/net/tcp6']
    .map((f) => { try { return readFileSync(f, 'utf8'); } catch { return ''; } })
    .join('');
  for (;;) {
    const port = 10000 + Math.floor(Math.random() * (low - 10000));
    const hex = ':' + port.toString(16).toUpperCase().padStart(4, '0') + ' ';
    if (!tables.includes(hex)) return port;
  }
}

// Lays out the instance as ./run.sh does, with zws.ini written first for
// the chosen port; answers the passwords the set-up printed once.
function layOutInstance(dir, port) {
  writeFileSync(join(dir, 'zws.ini'),
    `[General]\nPort=${port}\nRoot=${dir}/wwwroot\nLog=1\nLogDaily=0\nLogDir=${dir}/logfiles\nDirs=1\n\n` +
    `[Dir1]\nDir=${dir}\nAlias=/scripts\nRead=0\nExec=1\n`);
  const printed = execFileSync('bash', [join(repo, 'scripts/instance.sh'), buildDir, dir],
    { encoding: 'utf8', env: { ...process.env, QRV_FIRST_ACCOUNT: 'user1', QRV_FIRST_NAME: 'First User' } });
  const admin = /^Administrator password: (\S+)$/m.exec(printed);
  const user = /^First user: account (\S+), password: (\S+)$/m.exec(printed);
  assert.ok(admin && user, `the set-up printed no passwords:\n${printed}`);
  return { adminPassword: admin[1], account: user[1], password: user[2], name: 'First User' };
}

function startServer(dir) {
  const server = spawn(zwsProgram, ['application'], {
    env: { ...process.env, ZWS_HOME: dir, ZWS_ADDRESS: '127.0.0.1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const listening = new Promise((ok, fail) => {
    const timer = setTimeout(() => fail(new Error(`zws did not start:\n${output}`)), 20000);
    const take = (chunk) => {
      output += chunk;
      if (/listening on port/.test(output)) { clearTimeout(timer); ok(); }
    };
    server.stdout.on('data', take);
    server.stderr.on('data', take);
    server.on('exit', (code) => { clearTimeout(timer); fail(new Error(`zws ended (${code}):\n${output}`)); });
  });
  return { server, listening };
}

async function stopServer(server) {
  if (server.exitCode !== null || server.signalCode !== null) return;
  const ended = new Promise((ok) => server.once('exit', ok));
  server.kill('SIGTERM');
  const timer = setTimeout(() => server.kill('SIGKILL'), 15000);
  await ended;
  clearTimeout(timer);
}

// Records every sign of a broken page: console errors, uncaught script
// errors, requests that failed or were answered with an error status.
function watch(page) {
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  // A request the browser itself dropped because the page moved on (the
  // front page's immediate redirect) is no failure of the server.
  page.on('requestfailed', (r) => {
    const error = r.failure()?.errorText;
    if (error !== 'net::ERR_ABORTED') problems.push(`request failed: ${r.url()} ${error}`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  return problems;
}

// What every page must have: a title, a language, a name for each form
// field, and nothing wider than the window.
async function checkPage(page, what) {
  const facts = await page.evaluate(() => {
    const fields = [...document.querySelectorAll('input, select, textarea')]
      .filter((e) => !['hidden', 'submit', 'button', 'reset'].includes(e.type));
    const unlabelled = fields.filter((e) => e.labels.length === 0 && !e.getAttribute('aria-label')
      && !e.getAttribute('aria-labelledby')).map((e) => e.name || e.id || e.outerHTML);
    return {
      title: document.title.trim(),
      lang: document.documentElement.lang,
      unlabelled,
      overflow: document.documentElement.scrollWidth - window.innerWidth,
    };
  });
  assert.ok(facts.title, `${what}: the page has no title`);
  assert.ok(facts.lang, `${what}: the page has no language attribute`);
  assert.deepEqual(facts.unlabelled, [], `${what}: form fields without a label`);
  assert.ok(facts.overflow <= 0, `${what}: the page is ${facts.overflow}px wider than the window`);
}

async function shoot(page, size, name) {
  mkdirSync(join(outputDir, size.name), { recursive: true });
  await page.screenshot({ path: join(outputDir, size.name, `${name}.png`), fullPage: true });
}

async function heading(page) {
  return (await page.locator('main h2').first().textContent()).trim();
}

async function signIn(page, account, password) {
  await page.getByLabel('Account', { exact: true }).fill(account);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign in' }).click()]);
}

async function journey(browser, base, who, size) {
  const context = await browser.newContext({ viewport: { width: size.width, height: size.height } });
  // The machine may be busy with other tests: wait generously, never for ever.
  context.setDefaultTimeout(60000);
  context.setDefaultNavigationTimeout(60000);
  const page = await context.newPage();
  const problems = watch(page);
  const step = async (name, run) => {
    try {
      await run();
    } catch (e) {
      e.message = `${size.name}, ${name}: ${e.message}`;
      throw e;
    }
    assert.deepEqual(problems, [], `${size.name}, ${name}: the page reported problems`);
    await checkPage(page, `${size.name}, ${name}`);
  };
  try {
    await step('the address leads to Login', async () => {
      await page.goto(base + '/');
      await page.waitForURL(/\/scripts\/qrv4\.exe/);
      assert.equal(await heading(page), 'Sign in');
      await shoot(page, size, 'Login');
    });

    await step('signing in reaches QVIndex', async () => {
      await signIn(page, who.account, who.password);
      assert.equal(await heading(page), `Welcome, ${who.name}`);
      assert.match(await page.locator('header').textContent(), new RegExp(`Signed in as\\s+${who.name}`));
      const menus = page.getByRole('navigation', { name: 'Modules' }).getByRole('link');
      assert.equal(await menus.count(), 10);
      assert.equal((await menus.first().textContent()).trim(), 'Folders');
      await shoot(page, size, 'QVIndex');
    });

    await step('administration asks for its password', async () => {
      await Promise.all([page.waitForEvent('load'), page.getByRole('link', { name: 'Administration' }).click()]);
      assert.equal(await heading(page), 'Administration');
      assert.equal(await page.getByLabel('Administrator password').count(), 1);
      await shoot(page, size, 'LoginAdmin');
    });

    await step('the administrator password opens administration', async () => {
      await page.getByLabel('Administrator password').fill(who.adminPassword);
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Continue' }).click()]);
      assert.match(await page.locator('main').textContent(), /entered administration/);
      assert.equal(await page.getByLabel('Administrator password').count(), 0);
    });

    await step('signing out returns to Login', async () => {
      await page.goto(base + '/scripts/qrv4.exe');
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign out' }).click()]);
      assert.equal(await heading(page), 'Sign in');
      await page.goto(base + '/scripts/qrv4.exe');
      assert.equal(await heading(page), 'Sign in', 'the portal still opens after signing out');
      await page.goto(base + '/scripts/qrv4.exe?page=SystemAdmin');
      assert.equal(await page.getByLabel('Administrator password').count(), 1,
        'administration still opens after signing out');
      await page.goto(base + '/scripts/qrv4.exe');
    });

    await step('a wrong password shows the error page', async () => {
      await signIn(page, who.account, who.password + 'x');
      assert.match(await page.getByRole('alert').textContent(), /The account or the password is not correct\./);
      assert.doesNotMatch(await page.locator('body').textContent(), /Signed in as/);
      await shoot(page, size, 'QVError');
    });

    // The framework's own error pages, which the product's cycle leaves to
    // QVError: shown here by name so that they are checked and seen too.
    for (const name of ['Error', 'ErrorWarning']) {
      await step(`the page ${name}`, async () => {
        await page.goto(`${base}/scripts/qrv4.exe?page=${name}`);
        assert.equal(await page.getByRole('alert').count(), 1);
        await shoot(page, size, name);
      });
    }
  } finally {
    await context.close();
  }
}

async function main() {
  rmSync(outputDir, { recursive: true, force: true });
  mkdirSync(outputDir, { recursive: true });
  const dir = mkdtempSync(join(tmpdir(), 'qrv-browser-'));
  const profile = mkdtempSync(join(tmpdir(), 'qrv-chromium-'));
  let server = null;
  let browser = null;
  try {
    const port = freePort();
    const who = layOutInstance(dir, port);
    const started = startServer(dir);
    server = started.server;
    await started.listening;
    browser = await chromium.launch({
      executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
      headless: true,
      timeout: 60000,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--disable-dev-shm-usage'],
      env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: profile, XDG_CACHE_HOME: profile },
    });
    for (const size of sizes) await journey(browser, `http://127.0.0.1:${port}`, who, size);
    console.log(`The journey passed at ${sizes.map((s) => `${s.width}x${s.height}`).join(' and ')}; screenshots in ${outputDir}`);
  } finally {
    if (browser) await browser.close();
    if (server) await stopServer(server);
    rmSync(dir, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`FAIL ${e.message}`);
  process.exitCode = 1;
});
