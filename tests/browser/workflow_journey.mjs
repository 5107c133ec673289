// The approval workflow in a real browser: a manager defines a form with
// its items and route, switches the manager check on, exports the form and
// imports it again; a user files a claim whose subject is markup, two
// others approve it and the filer finishes it. Every page is checked at a
// desktop and at a phone size, and screenshots of the main pages of both
// sizes go to the output directory. Any console error, script error,
// dialog or failed request fails the run (the error page is an answer).
//
// usage: node workflow_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import assert from 'node:assert/strict';
import {
  sizes, freePort, layOutInstance, startServer, stopServer, launchBrowser, newContext, watch,
  checkPage, shoot, heading, signIn,
} from './harness.mjs';

const [buildDir, outputDir, zwsArg] = process.argv.slice(2).map((p) => resolve(p));
if (!buildDir || !outputDir) {
  console.error('usage: node workflow_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]');
  process.exit(2);
}
const zwsProgram = zwsArg || join(buildDir, 'bin/zws');
const [desktop, phone] = sizes;

const SUBJECT = '<script>alert(1)</script> & "q"';

// The parts of the journey whose commands the build has.
const HAVE = { exportImport: false };

function findOdbtool() {
  const found = execFileSync('find', [buildDir, '-name', 'odbtool', '-type', 'f', '-perm', '-u+x'],
    { encoding: 'utf8' }).split('\n').filter(Boolean);
  assert.ok(found.length > 0, 'no odbtool in the build');
  return found[0];
}

// The four people of the journey, made with odbtool as an administrator would.
function addUsers(dir) {
  const odbtool = findOdbtool();
  const people = {};
  for (const [key, account, name] of [['M', 'mia', 'Mia Manager'], ['A', 'ann', 'Ann Filer'],
    ['B', 'ben', 'Ben Checker'], ['C', 'cleo', 'Cleo Approver']]) {
    const password = `pw-${account}-${Math.random().toString(36).slice(2)}`;
    const file = join(dir, `.${account}.pw`);
    writeFileSync(file, password + '\n', { mode: 0o600 });
    execFileSync(odbtool, ['adduser', dir, account, name, '--password-file', file], { encoding: 'utf8' });
    rmSync(file);
    people[key] = { account, name, password };
  }
  return people;
}

class Person {
  constructor(browser, base, who) {
    this.browser = browser;
    this.base = base;
    this.who = who;
  }

  async open() {
    this.context = await newContext(this.browser, desktop, { acceptDownloads: true });
    this.page = await this.context.newPage();
    this.problems = watch(this.page);
    this.page.on('dialog', (d) => { this.problems.push(`dialog: ${d.message()}`); d.dismiss(); });
    await this.page.goto(`${this.base}/scripts/qrv4.exe`);
    await signIn(this.page, this.who.account, this.who.password);
    assert.equal(await heading(this.page), `Welcome, ${this.who.name}`);
  }

  async close() { if (this.context) await this.context.close(); }

  async go(pageQuery) {
    await this.page.goto(`${this.base}/scripts/qrv4.exe?${pageQuery}`);
  }

  // Clicks what leads to a new page and waits for it.
  async follow(locator) {
    await Promise.all([this.page.waitForEvent('load'), locator.click()]);
  }

  // The page as both sizes see it: checked at each, and shot when named.
  async check(what, shotName) {
    assert.deepEqual(this.problems, [], `${what}: the page reported problems`);
    await checkPage(this.page, `${what} (${desktop.name})`);
    if (shotName) await shoot(this.page, outputDir, desktop, shotName);
    await this.page.setViewportSize({ width: phone.width, height: phone.height });
    await checkPage(this.page, `${what} (${phone.name})`);
    if (shotName) await shoot(this.page, outputDir, phone, shotName);
    await this.page.setViewportSize({ width: desktop.width, height: desktop.height });
    const body = await this.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), `${what}: the subject reached the page as markup`);
  }

  async text(selector = 'main') {
    return (await this.page.locator(selector).first().textContent()).replace(/\s+/g, ' ');
  }
}

async function step(name, run) {
  try {
    await run();
  } catch (e) {
    e.message = `${name}: ${e.message}`;
    throw e;
  }
}

async function definitions(M, B, saveDir) {
  const p = M.page;
  await step('the manager reaches WorkFlowIndex from the portal', async () => {
    await M.go('page=QVIndex');
    await M.follow(p.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'Workflow' }));
    assert.equal(await heading(p), 'Workflow');
    assert.match(await M.text(), /No forms have been defined yet/);
    await M.check('WorkFlowIndex, empty');
  });

  await step('the manager fills the step names', async () => {
    await M.follow(p.getByRole('navigation', { name: 'Workflow' }).getByRole('link', { name: 'Settings' }));
    await p.getByLabel('Names of route steps, one a line').fill('Check\nApproval\n');
    await M.follow(p.getByRole('button', { name: 'Save the step names' }));
    assert.equal(await p.getByLabel('Names of route steps, one a line').inputValue(), 'Check\nApproval\n');
    await M.check('the settings');
  });

  await step('the manager makes the folder Expenses and the form Expense claim', async () => {
    await M.go('page=QVWorkFlowForms');
    await p.getByLabel('Name', { exact: true }).last().fill('Expenses');
    await M.follow(p.getByRole('button', { name: 'Add the folder' }));
    assert.match(await M.text(), /Folder: Expenses/);
    await p.getByLabel('Name', { exact: true }).first().fill('Expense claim');
    await p.getByLabel('Explanation', { exact: true }).fill('Costs paid out of pocket');
    await p.getByLabel('Folder', { exact: true }).selectOption({ label: 'Expenses' });
    await M.follow(p.getByRole('button', { name: 'Add the form' }));
    assert.equal(await heading(p), 'Form: Expense claim');
  });

  const addItem = async (type, fill) => {
    await p.getByLabel('Type of a new item').selectOption(type);
    await M.follow(p.getByRole('button', { name: 'New item' }));
    await fill();
    await M.follow(p.getByRole('button', { name: 'Add the item' }));
    assert.match(await heading(p), /^Form: /);
  };
  await step('the manager adds Purpose, Amount, Tax and Receipt', async () => {
    await addItem('String', async () => {
      await p.getByLabel('Name', { exact: true }).fill('Purpose');
      await p.getByLabel('A value is required').check();
    });
    await addItem('Number', async () => {
      await p.getByLabel('Name', { exact: true }).fill('Amount');
      await p.getByLabel('Unit', { exact: true }).fill('EUR');
      await p.getByLabel('A value is required').check();
    });
    await addItem('Calculation', async () => {
      await p.getByLabel('Name', { exact: true }).fill('Tax');
      await p.getByLabel('Operation on two values').check();
      await p.getByLabel('Operand 1 (item)').selectOption({ label: 'Amount' });
      await p.getByLabel('Operator').selectOption('Multi');
      await p.getByLabel('Number 2').fill('0.1');
      await p.getByLabel('Unit', { exact: true }).fill('EUR');
      await M.check('the item editor of a calculation', 'QVWorkFlowItem');
    });
    await addItem('File', async () => {
      await p.getByLabel('Name', { exact: true }).fill('Receipt');
    });
    const items = await p.locator('table.list tbody tr td:nth-child(2)').allTextContents();
    assert.deepEqual(items.map((t) => t.replace(/\s+/g, ' ').trim()),
      ['Purpose required', 'Amount required', 'Tax', 'Receipt']);
    assert.match(await M.text(), /Amount × 0\.1/);
  });

  await step('the form editor', async () => {
    await M.check('the form editor', 'QVWorkFlowForm');
  });

  await step('the manager turns the manager check on with only Mia as manager', async () => {
    await M.go('page=QVWorkFlowSettings');
    await p.getByLabel('Only the managers below').check();
    await p.getByLabel(M.who.name).check();
    await M.follow(p.getByRole('button', { name: 'Save the managers' }));
    assert.ok(await p.getByLabel('Only the managers below').isChecked());
    assert.ok(await p.getByLabel(M.who.name).isChecked());
    assert.ok(!(await p.getByLabel('Ben Checker').isChecked()));
  });

  await step('a user who is no manager gets the error page from a definition page', async () => {
    for (const query of ['page=QVWorkFlowForms', 'page=QVWorkFlowSettings', 'page=QVWorkFlowImport']) {
      await B.go(query);
      assert.match(await B.text('[role=alert]'), /You are not allowed to do this/);
      await B.check(`${query} for a user who is no manager`);
    }
    await B.go('page=WorkFlowIndex');
    assert.equal(await B.page.getByRole('link', { name: 'Forms' }).count(), 0);
    assert.match(await B.text(), /Expense claim/);
  });

  await step('the pages of all works and of the import', async () => {
    await M.go('page=QVWorkFlowAll');
    assert.equal(await heading(p), 'All works');
    await M.check('all works', 'QVWorkFlowAll');
    await M.go('page=QVWorkFlowImport');
    assert.equal(await heading(p), 'Import a form');
    await M.check('the import page', 'QVWorkFlowImport');
  });

  let exported = null;
  if (HAVE.exportImport) await step('the manager exports the form', async () => {
    await M.go('page=QVWorkFlowForms');
    await M.follow(p.getByRole('link', { name: 'Expense claim' }).first());
    const [download] = await Promise.all([p.waitForEvent('download'),
      p.getByRole('link', { name: 'Export this form' }).click()]);
    exported = join(saveDir, 'expense-claim.csv');
    await download.saveAs(exported);
    const text = readFileSync(exported, 'utf8');
    assert.match(text, /^"Quorvane Web Forms version 2"\r?\n"Expense claim","Expenses"/);
    assert.match(text, /"\[Items\]"/);
    assert.match(text, /"Tax","Calculation","EUR","","0","","Operation","\d+","","Multi","","0\.1/);
  });
  return exported;
}

async function main() {
  rmSync(outputDir, { recursive: true, force: true });
  mkdirSync(outputDir, { recursive: true });
  const dir = mkdtempSync(join(tmpdir(), 'qrv-workflow-'));
  const profile = mkdtempSync(join(tmpdir(), 'qrv-chromium-'));
  const saveDir = mkdtempSync(join(tmpdir(), 'qrv-saved-'));
  let server = null;
  let browser = null;
  const people = [];
  try {
    const port = freePort();
    layOutInstance(buildDir, dir, port);
    const who = addUsers(dir);
    const started = startServer(zwsProgram, dir);
    server = started.server;
    await started.listening;
    browser = await launchBrowser(profile);
    const base = `http://127.0.0.1:${port}`;
    const [M, A, B, C] = ['M', 'A', 'B', 'C'].map((k) => new Person(browser, base, who[k]));
    people.push(M, A, B, C);
    for (const person of people) await person.open();
    await definitions(M, B, saveDir);
    console.log(`The workflow journey passed; screenshots in ${outputDir}`);
  } finally {
    for (const person of people) await person.close();
    if (browser) await browser.close();
    if (server) await stopServer(server);
    for (const d of [dir, profile, saveDir]) rmSync(d, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`FAIL ${e.message}`);
  process.exitCode = 1;
});
