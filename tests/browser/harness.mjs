// What the browser journeys share: a temporary instance served by zws on a
// free loopback port, Debian's chromium driven headless, the watch for
// broken pages, the checks every page must pass and the screenshots.
import { chromium } from 'playwright-core';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const sizes = [
  { name: 'desktop', width: 1280, height: 800 },
  { name: 'phone', width: 390, height: 844 },
];

// A port no socket uses now, below the ephemeral range where listeners bound
// to port 0 by other tests never are; found without connecting to anything.
export function freePort() {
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
export function layOutInstance(buildDir, dir, port) {
  writeFileSync(join(dir, 'zws.ini'),
    `[General]\nPort=${port}\nRoot=${dir}/wwwroot\nLog=1\nLogDaily=0\nLogDir=${dir}/logfiles\nDirs=1\n\n` +
    `[Dir1]\nDir=${dir}\nAlias=/scripts\nRead=0\nExec=1\n`);
  const printed = execFileSync('bash', [join(repo, 'scripts/instance.sh'), buildDir, dir],
    { encoding: 'utf8', env: { ...process.env, QRV_FIRST_ACCOUNT: 'user1', QRV_FIRST_NAME: 'First User', QRV_OFFICE_ZONE: '' } });
  const admin = /^Administrator password: (\S+)$/m.exec(printed);
  const user = /^First user: account (\S+), password: (\S+)$/m.exec(printed);
  assert.ok(admin && user, `the set-up printed no passwords:\n${printed}`);
  return { adminPassword: admin[1], account: user[1], password: user[2], name: 'First User' };
}

export function startServer(zwsProgram, dir) {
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
    server.on('error', (e) => { clearTimeout(timer); fail(new Error(`zws did not start: ${e.message}`)); });
  });
  return { server, listening };
}

export async function stopServer(server) {
  // A program that could not be started has no process to wait for.
  if (server.pid === undefined || server.exitCode !== null || server.signalCode !== null) return;
  const ended = new Promise((ok) => server.once('exit', ok));
  server.kill('SIGTERM');
  const timer = setTimeout(() => server.kill('SIGKILL'), 15000);
  await ended;
  clearTimeout(timer);
}

// Debian's chromium, headless, run as a browser server of this process and
// connected to, so that the harness holds the browser's own process: when it
// ends without being asked to (a crash, a signal from outside the journey),
// `ended()` says how, with the last lines it wrote.
export async function launchBrowser(profile) {
  const server = await chromium.launchServer({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    timeout: 60000,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage'],
    env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: profile, XDG_CACHE_HOME: profile },
  });
  const child = server.process();
  const lastLines = [];
  const keep = (chunk) => {
    lastLines.push(...String(chunk).split('\n').filter(Boolean));
    lastLines.splice(0, Math.max(0, lastLines.length - 20));
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  let closing = false;
  let end = '';
  const exited = new Promise((ok) => child.once('exit', (code, signal) => {
    if (!closing) end = signal ? `killed by ${signal}` : `exit status ${code}`;
    ok();
  }));
  let browser;
  try {
    browser = await chromium.connect(server.wsEndpoint(), { timeout: 60000 });
  } catch (e) {
    closing = true;
    await server.close();
    throw e;
  }
  return {
    browser,
    // Asked after a failure: the error may come a moment before the
    // process is seen to end, so this waits a little for it.
    ended: async () => {
      await Promise.race([exited, new Promise((ok) => setTimeout(ok, 3000).unref())]);
      if (!end) return '';
      return `the browser ended by itself (${end})${lastLines.length
        ? `; its last lines:\n${lastLines.join('\n')}` : ''}`;
    },
    close: async () => {
      closing = true;
      await browser.close().catch(() => {});
      await server.close();
    },
  };
}

// A browser context that waits generously, never for ever: the machine
// may be busy with other tests.
export async function newContext(browser, size, options = {}) {
  const context = await browser.newContext({ viewport: { width: size.width, height: size.height }, ...options });
  context.setDefaultTimeout(60000);
  context.setDefaultNavigationTimeout(60000);
  return context;
}

// Records every sign of a broken page: console errors, uncaught script
// errors, requests that failed or were answered with an error status.
export function watch(page) {
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  // A request the browser itself dropped because the page moved on (the
  // front page's immediate redirect, a download) is no failure of the server.
  page.on('requestfailed', (r) => {
    const error = r.failure()?.errorText;
    if (error !== 'net::ERR_ABORTED') problems.push(`request failed: ${r.url()} ${error}`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  return problems;
}

// What every page must have: a title, a language, a name for each form
// field, and nothing wider than the window.
export async function checkPage(page, what) {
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

export async function shoot(page, outputDir, size, name) {
  mkdirSync(join(outputDir, size.name), { recursive: true });
  await page.screenshot({ path: join(outputDir, size.name, `${name}.png`), fullPage: true });
}

export async function heading(page) {
  return (await page.locator('main h2').first().textContent()).trim();
}

export async function signIn(page, account, password) {
  await page.getByLabel('Account', { exact: true }).fill(account);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign in' }).click()]);
}

// A 2x2 PNG.
export const PNG_2X2 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64');

// The odbtool of the build tree: where the build puts it, else the first
// one found. Other tests' scratch files come and go in the tree meanwhile,
// so a search that meets a vanishing one still answers what it found.
export function findOdbtool(buildDir) {
  const known = join(buildDir, 'tools', 'odbtool');
  if (existsSync(known)) return known;
  let found;
  try {
    found = execFileSync('find', [buildDir, '-name', 'odbtool', '-type', 'f', '-perm', '-u+x',
      '-print', '-quit'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    found = String(error.stdout ?? '');
  }
  const odbtool = found.split('\n').filter(Boolean)[0];
  assert.ok(odbtool, 'no odbtool in the build');
  return odbtool;
}

export function addUser(buildDir, dir, account, name) {
  const odbtool = findOdbtool(buildDir);
  const password = `pw-${account}-${Math.random().toString(36).slice(2)}`;
  const file = join(dir, `.${account}.pw`);
  writeFileSync(file, password + '\n', { mode: 0o600 });
  execFileSync(odbtool, ['adduser', dir, account, name, '--password-file', file], { encoding: 'utf8' });
  rmSync(file);
  return { account, name, password };
}

// One person's browser context at the desktop size: sign-in, navigation,
// and the checks and screenshots of a page at both sizes.
export class Person {
  constructor(browser, base, who, outputDir) {
    this.browser = browser;
    this.outputDir = outputDir;
    this.base = base;
    this.who = who;
  }

  async open() {
    this.context = await newContext(this.browser, sizes[0]);
    this.page = await this.context.newPage();
    this.problems = watch(this.page);
    this.page.on('dialog', (d) => { this.problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  }

  async signIn() {
    await this.page.goto(`${this.base}/scripts/qrv4.exe`);
    await signIn(this.page, this.who.account, this.who.password);
    assert.equal(await heading(this.page), `Welcome, ${this.who.name}`);
  }

  async close() { if (this.context) await this.context.close(); }

  // A problem the page is meant to report (a journey's own override).
  expected(problem) { return false; }

  async go(query) { await this.page.goto(`${this.base}/scripts/qrv4.exe?${query}`); }

  async follow(locator) {
    await Promise.all([this.page.waitForEvent('load'), locator.click()]);
  }

  async check(what, shotName) {
    assert.deepEqual(this.problems, [], `${what}: the page reported problems`);
    await checkPage(this.page, `${what} (${sizes[0].name})`);
    if (shotName) await shoot(this.page, this.outputDir, sizes[0], shotName);
    await this.page.setViewportSize({ width: sizes[1].width, height: sizes[1].height });
    await checkPage(this.page, `${what} (${sizes[1].name})`);
    if (shotName) await shoot(this.page, this.outputDir, sizes[1], shotName);
    await this.page.setViewportSize({ width: sizes[0].width, height: sizes[0].height });
    await this.checkJapanese(what, shotName);
  }

  // The same page in Japanese, whose words are often longer: opened by a
  // GET of its address with "lc" in a context of its own with the same
  // cookies, so this person's page and its language stay as they were. The
  // query's "lc" wins over the language cookie and the user's own setting.
  async checkJapanese(what, shotName) {
    const url = new URL(this.page.url());
    url.searchParams.set('lc', 'ja_JP.UTF-8');
    const context = await newContext(this.browser, sizes[0], { storageState: await this.context.storageState() });
    try {
      const page = await context.newPage();
      const problems = watch(page);
      await page.goto(url.href);
      for (const size of sizes) {
        await page.setViewportSize({ width: size.width, height: size.height });
        assert.deepEqual(problems.filter((p) => !this.expected(p)), [],
          `${what} (Japanese): the page reported problems`);
        await checkPage(page, `${what} (${size.name}, Japanese)`);
        assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja', `${what}: not in Japanese`);
        if (shotName) await shoot(page, join(this.outputDir, 'ja'), size, shotName);
      }
    } finally {
      await context.close();
    }
  }

  async text(selector = 'main') {
    return (await this.page.locator(selector).first().textContent()).replace(/\s+/g, ' ');
  }
}

// Runs one named step of a journey; a failure names the step.
export async function step(name, run) {
  try {
    await run();
  } catch (e) {
    e.message = `${name}: ${e.message}`;
    throw e;
  }
}

// Runs the journey of a script started as
// `node SCRIPT BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]`: lays out an instance on
// a free port, lets `prepare` add what it needs (users, groups, settings)
// before zws serves it, starts zws and chromium and runs `journey`. Both
// get one object: the build, output, instance and scratch directories, the
// first user and administrator password the set-up printed (`first`),
// `addUser(account, name)` and `odbtool(...args)`; `journey` also gets what
// `prepare` answered (`prepared`), the server's `base`, the browser and
// `person(who, Kind)`, which opens a Person (or a subclass) that is closed
// at the end. A failure prints FAIL and sets the exit status; whatever
// happens, everything started is stopped and every temporary directory
// removed. A browser that ends by itself says nothing about the pages: the
// journey then runs once more from a new instance, and fails only if the
// browser ends again or a page fails.
export async function runJourney(title, { prepare = () => {}, journey }) {
  const script = process.argv[1].split('/').pop();
  const [buildDir, outputDir, zwsArg] = process.argv.slice(2).map((p) => resolve(p));
  if (!buildDir || !outputDir) {
    console.error(`usage: node ${script} BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]`);
    process.exit(2);
  }
  for (let attempt = 1; ; ++attempt) {
    const { error, browserEnded } = await runOnce({ buildDir, outputDir, zwsArg }, { prepare, journey });
    if (!error) {
      console.log(`The ${title} journey passed; screenshots in ${outputDir}`);
      return;
    }
    if (browserEnded && attempt < 2) {
      console.error(`${browserEnded}\nat: ${error.message}\nThe ${title} journey runs again from the start.`);
      continue;
    }
    console.error(`FAIL ${error.stack || error.message}${browserEnded ? `\n${browserEnded}` : ''}`);
    process.exitCode = 1;
    return;
  }
}

// One run of a journey on an instance of its own; answers the error it
// failed with, if any, and how the browser ended if it ended by itself.
async function runOnce({ buildDir, outputDir, zwsArg }, { prepare, journey }) {
  const work = mkdtempSync(join(tmpdir(), 'qrv-journey-'));
  const env = {
    buildDir, outputDir, dir: join(work, 'instance'), files: join(work, 'files'),
    addUser: (account, name) => addUser(buildDir, env.dir, account, name),
    odbtool: (...args) => execFileSync(findOdbtool(buildDir), args, { encoding: 'utf8' }),
  };
  let server;
  let launched;
  const people = [];
  const outcome = {};
  try {
    rmSync(outputDir, { recursive: true, force: true });
    mkdirSync(outputDir, { recursive: true });
    for (const d of [env.dir, env.files, join(work, 'profile')]) mkdirSync(d);
    const port = freePort();
    env.first = layOutInstance(buildDir, env.dir, port);
    env.prepared = await prepare(env);
    const started = startServer(zwsArg || join(buildDir, 'bin/zws'), env.dir);
    server = started.server;
    await started.listening;
    launched = await launchBrowser(join(work, 'profile'));
    const { browser } = launched;
    env.browser = browser;
    env.base = `http://127.0.0.1:${port}`;
    env.person = async (who, Kind = Person) => {
      const person = new Kind(browser, env.base, who, outputDir);
      people.push(person);
      await person.open();
      return person;
    };
    await journey(env);
  } catch (e) {
    outcome.error = e;
    if (launched) outcome.browserEnded = await launched.ended();
  } finally {
    for (const person of people) await person.close().catch(() => {});
    if (launched) await launched.close();
    if (server) await stopServer(server);
    rmSync(work, { recursive: true, force: true });
  }
  return outcome;
}
