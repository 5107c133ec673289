// The approval workflow in a real browser: a manager defines a form with
// its items and route, switches the manager check on, exports the form and
// imports it again; a user files a claim whose subject is markup, two
// others approve it and the filer finishes it. Every page is checked at a
// desktop and at a phone size, and screenshots of the main pages of both
// sizes go to the output directory. Any console error, script error,
// dialog or failed request fails the run (the error page is an answer).
//
// usage: node workflow_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, Person, runJourney, step } from './harness.mjs';

const SUBJECT = '<script>alert(1)</script> & "q"';

// Each person signs in as the context opens, and every check also makes
// sure that the subject reached no page as markup.
class Member extends Person {
  async open() {
    await super.open();
    await this.signIn();
  }

  async check(what, shotName) {
    await super.check(what, shotName);
    const body = await this.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), `${what}: the subject reached the page as markup`);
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

  const addStep = async (name, kind, member) => {
    await M.follow(p.getByRole('link', { name: 'New route step' }));
    await p.getByLabel('Step name').selectOption({ label: name });
    await p.getByLabel(kind).check();
    await p.getByLabel('Member of an approval or decision step').selectOption({ label: member });
    await M.check('the route-step editor', 'QVWorkFlowStep');
    await M.follow(p.getByRole('button', { name: 'Add the step' }));
    assert.equal(await heading(p), 'Form: Expense claim');
  };
  await step('the manager sets the route: Check by Ben, then the decision Approval by Cleo', async () => {
    await addStep('Check', 'Approval by one member', 'Ben Checker');
    await addStep('Approval', 'Decision (one member', 'Cleo Approver');
    const steps = await p.locator('ol.route > li').allTextContents();
    assert.equal(steps.length, 2);
    assert.match(steps[0].replace(/\s+/g, ' '), /Check approval Members: Ben Checker/);
    assert.match(steps[1].replace(/\s+/g, ' '), /Approval decision Members: Cleo Approver/);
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
  await step('the manager exports the form', async () => {
    await M.go('page=QVWorkFlowForms');
    await M.follow(p.getByRole('link', { name: 'Expense claim' }).first());
    const [download] = await Promise.all([p.waitForEvent('download'),
      p.getByRole('link', { name: 'Export this form' }).click()]);
    // The link names the file after the form; the file is UTF-8 with its
    // byte order mark.
    assert.match(download.suggestedFilename(), /^form-\d+\.csv$/);
    exported = join(saveDir, 'expense-claim.csv');
    await download.saveAs(exported);
    const text = readFileSync(exported, 'utf8');
    assert.match(text, /^\uFEFF"Quorvane Web Forms version 2"\r?\n"Expense claim","Expenses"/);
    assert.match(text, /"\[Items\]"/);
    assert.match(text, /"Tax","Calculation","EUR","","0","","Operation","\d+","","Multi","","0\.1/);
    assert.match(text, /"Check","0","\d+"\r?\n"Approval","2","\d+"\r?\n/);
  });

  await step('the manager imports the exported file as a second form', async () => {
    const before = await formOutline(M);
    await M.go('page=QVWorkFlowImport');
    await p.getByLabel('Form file (comma-separated values)').setInputFiles(exported);
    assert.equal(await p.getByLabel('Order of the dates in the file').inputValue(), '1');
    await M.follow(p.getByRole('button', { name: 'Import' }));
    assert.equal(await heading(p), 'Form: Expense claim');
    assert.notEqual(p.url(), before.url, 'the import made a new form');
    const after = await formOutline(M);
    assert.deepEqual(after.items, before.items);
    assert.deepEqual(after.steps, before.steps);
  });
}

// The items and route steps that a form page lists.
async function formOutline(person) {
  const p = person.page;
  const clean = (list) => list.map((t) => t.replace(/\s+/g, ' ').trim());
  return {
    url: p.url(),
    items: clean(await p.locator('table.list tbody tr').allTextContents()),
    steps: clean(await p.locator('ol.route > li > strong, ol.route > li > span, ol.route > li > div')
      .allTextContents()),
  };
}

async function filing(A, saveDir) {
  const p = A.page;
  const receipt = join(saveDir, 'receipt.txt');
  writeFileSync(receipt, 'Taxi to the airport, 1200 EUR\n');
  await step('the filer opens the claim form from WorkFlowIndex', async () => {
    await A.go('page=WorkFlowIndex');
    assert.match(await A.text(), /Expenses/);
    // Both forms (the imported one found its folder by name), each listed once.
    assert.equal(await p.getByRole('link', { name: 'Expense claim' }).count(), 2);
    assert.doesNotMatch(await A.text(), /Other forms/);
    await A.check('WorkFlowIndex', 'WorkFlowIndex');
    await A.follow(p.getByRole('link', { name: 'Expense claim' }).first());
    assert.equal(await heading(p), 'New work: Expense claim');
  });

  await step('the filer fills the claim', async () => {
    await p.getByLabel('Subject').fill(SUBJECT);
    await p.getByLabel(/^Purpose/).fill('Taxi to the airport');
    await p.getByLabel(/^Amount/).fill('1200 EUR');
    await p.getByLabel('Receipt').setInputFiles(receipt);
    assert.match(await A.text(), /Tax: computed when saved EUR/);
    await A.check('the new-work page', 'QVWorkFlowNew');
    await A.follow(p.getByRole('button', { name: 'Continue to the route' }));
    assert.equal(await heading(p), `Draft: ${SUBJECT}`);
  });

  await step('the filer sees the route Ben, then Cleo, and sends the claim', async () => {
    const members = await p.locator('ol.route ul.members').allTextContents();
    assert.deepEqual(members.map((t) => t.trim()), ['Ben Checker', 'Cleo Approver']);
    assert.match(await A.text('dl.facts'), /Tax\s*120 EUR/);
    await A.check('the draft page', 'QVWorkFlowDraft');
    await A.follow(p.getByRole('button', { name: 'Check the route' }));
    assert.match(await A.text('[role=status]'), /The route is complete/);
    await A.follow(p.getByRole('button', { name: 'Send' }));
    assert.equal(await A.text('#work-subject'), SUBJECT);
  });

  await step('the sent list shows Ben as the one to act, and its search finds the claim', async () => {
    await A.go('page=QVWorkFlowList&List=Sent');
    const rows = p.locator('table.list tbody tr');
    assert.equal(await rows.count(), 1);
    const cells = (await rows.first().locator('td').allTextContents()).map((t) => t.trim());
    assert.equal(cells[2], SUBJECT);
    assert.equal(cells[7], 'Ben Checker');
    await p.getByLabel('Subject').fill('SCRIPT>ALERT');
    await A.follow(p.getByRole('button', { name: 'Search' }));
    assert.equal(await rows.count(), 1);
    await p.getByLabel('Subject').fill('no such claim');
    await A.follow(p.getByRole('button', { name: 'Search' }));
    assert.equal(await rows.count(), 0);
    await p.getByLabel('Subject').fill('');
    await p.getByLabel('Filed by').fill('ann');
    await A.follow(p.getByRole('button', { name: 'Search' }));
    assert.equal(await rows.count(), 1);
    await A.check('the sent list');
  });
}

async function approval(A, B, C, M, saveDir) {
  await step('Ben finds the claim to handle, sees the tax 120 and downloads the receipt', async () => {
    const p = B.page;
    await B.go('page=QVWorkFlowList&List=Handle');
    const rows = p.locator('table.list tbody tr');
    assert.equal(await rows.count(), 1);
    await B.check('the to-handle list', 'QVWorkFlowList-Handle');
    await B.follow(rows.first().getByRole('link', { name: SUBJECT }));
    assert.equal(await B.text('#work-subject'), SUBJECT);
    assert.match(await B.text('dl.facts >> nth=1'), /Amount\s*1,?200 EUR/);
    assert.match(await B.text('dl.facts >> nth=1'), /Tax\s*120 EUR/);
    const [download] = await Promise.all([p.waitForEvent('download'),
      p.getByRole('link', { name: 'receipt.txt' }).click()]);
    const saved = join(saveDir, 'downloaded.txt');
    await download.saveAs(saved);
    assert.equal(readFileSync(saved, 'utf8'), 'Taxi to the airport, 1200 EUR\n');
    await B.check('the approval page', 'QVWorkFlowWork');
  });

  await step('Ben approves with a comment', async () => {
    const p = B.page;
    await p.getByLabel('Comment').fill('Receipt matches the amount');
    await B.follow(p.getByRole('button', { name: 'Approve' }));
    assert.equal(await p.getByRole('button', { name: 'Approve' }).count(), 0);
    assert.equal(await B.text('#actor'), 'Cleo Approver');
    await B.go('page=QVWorkFlowList&List=Handle');
    assert.equal(await p.locator('table.list tbody tr').count(), 0);
  });

  await step('Ben opening a definition page gets the error page', async () => {
    await B.go('page=QVWorkFlowForms');
    assert.match(await B.text('[role=alert]'), /You are not allowed to do this/);
    await B.check('a definition page for a user who is no manager', 'QVError-WorkFlow');
  });

  await step('Cleo approves', async () => {
    const p = C.page;
    await C.go('page=QVWorkFlowList&List=Handle');
    await C.follow(p.locator('table.list tbody tr').first().getByRole('link', { name: SUBJECT }));
    await p.getByLabel('Comment').fill('Approved for payment');
    await C.follow(p.getByRole('button', { name: 'Approve' }));
    assert.match(await C.text('dl.facts'), /Status\s*approved/);
  });

  await step('Ann finds the claim to verify, approved with both comments, and finishes it', async () => {
    const p = A.page;
    await A.go('page=QVWorkFlowList&List=Verify');
    const rows = p.locator('table.list tbody tr');
    assert.equal(await rows.count(), 1);
    assert.match(await A.text('table.list tbody'), /approved/);
    await A.check('the to-verify list', 'QVWorkFlowList-Verify');
    await A.follow(rows.first().getByRole('link', { name: SUBJECT }));
    const route = await A.text('ol.route');
    assert.match(route, /Ben Checker approved .*Receipt matches the amount/);
    assert.match(route, /Cleo Approver approved .*Approved for payment/);
    await A.go('page=QVWorkFlowList&List=Verify');
    await rows.first().getByRole('checkbox').check();
    await A.follow(p.getByRole('button', { name: 'Finish the picked works' }));
    assert.equal(await rows.count(), 0);
    assert.match(await A.text(), /No works\./);
  });

  await step('all works lists the claim for the manager', async () => {
    await M.go('page=QVWorkFlowAll');
    const cells = (await M.page.locator('table.list tbody tr').first().locator('td').allTextContents())
      .map((t) => t.trim());
    assert.deepEqual(cells.slice(0, 5), ['1', SUBJECT, 'Expense claim', 'Ann Filer', 'approved']);
    await M.check('all works', 'QVWorkFlowAll');
  });
}

await runJourney('workflow', {
  prepare: ({ addUser }) => [['mia', 'Mia Manager'], ['ann', 'Ann Filer'], ['ben', 'Ben Checker'],
    ['cleo', 'Cleo Approver']].map(([account, name]) => addUser(account, name)),
  journey: async ({ person, prepared, files }) => {
    const people = [];
    for (const who of prepared) people.push(await person(who, Member));
    const [M, A, B, C] = people;
    await definitions(M, B, files);
    await filing(A, files);
    await approval(A, B, C, M, files);
  },
});
