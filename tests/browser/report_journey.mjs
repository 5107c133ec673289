// Reports in a real browser: Mia makes the partner necessary, gives the
// form a choice, a text and a file item, saves the query "Sakura visits"
// and limits management to herself; Ann makes the company Sakura Trading
// and writes a private report about it whose subject is markup: the check
// refuses an end before the start, then she enters it. Ben finds it
// unread among his received reports, downloads its file byte for byte and
// comments; Ann finds it at the head of her list with the comment, runs
// the saved query and her own searches; Mia does not see the private
// report. Every page is checked at a desktop and at a phone size; any
// console error, script error or failed request fails the run (the error
// page is an answer).
//
// usage: node report_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { sizes, heading, newContext, watch, Person, runJourney, step } from './harness.mjs';

const [desktop] = sizes;
const MARKUP = '<script>alert(1)</script> & "q"';
const NOTES_TEXT = 'Talked about the spring order.\nSecond line & <b>not bold</b>\n';

class Writer extends Person {
  async open() {
    this.context = await newContext(this.browser, desktop, { acceptDownloads: true });
    this.page = await this.context.newPage();
    this.problems = watch(this.page);
    this.page.on('dialog', (d) => { this.problems.push(`dialog: ${d.message()}`); d.dismiss(); });
  }

  // Every check also makes sure that the subject reached no page as markup.
  async check(what, shotName) {
    await super.check(what, shotName);
    const body = await this.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), `${what}: the subject reached the page as markup`);
  }

  async reports() {
    await this.go('page=QVIndex');
    await this.follow(this.page.getByRole('main').getByRole('link', { name: 'Reports', exact: true }));
    assert.equal(await heading(this.page), 'Reports');
  }

  async section(name) {
    await this.follow(this.page.getByRole('navigation', { name: 'Reports' }).getByRole('link', { name, exact: true }));
  }

  // The subjects of the report list on the page, in order.
  async listed() {
    return (await this.page.locator('#report-list tbody tr td:first-child a').allTextContents()).map((t) => t.trim());
  }
}

async function fillTime(form, legend, hour, minute) {
  const set = form.getByRole('group', { name: legend, exact: true });
  await set.getByLabel('Hour').fill(String(hour));
  await set.getByLabel('Minute').fill(String(minute));
}

async function journey(M, A, B, work) {
  await step('Mia sets up the form, a query and the managers', async () => {
    const p = M.page;
    await M.signIn();
    await M.reports();
    assert.match(await M.text(), /There are no reports here/);
    await M.section('Management');
    assert.equal(await heading(p), 'Report management');
    const partner = p.getByRole('group', { name: 'Partner', exact: true });
    await partner.getByLabel('Must be filled in').check();
    await M.follow(p.getByRole('button', { name: 'Save Partner' }));
    assert.ok(await p.getByRole('group', { name: 'Partner', exact: true }).getByLabel('Must be filled in').isChecked());

    await M.follow(p.getByRole('link', { name: 'Form items' }).first());
    assert.equal(await heading(p), 'Report form');
    const choice = p.locator('form', { has: p.locator('input[name="Type"][value="Select"]') });
    await choice.getByLabel('Name').fill('Result');
    await choice.getByLabel('Choices, one a line').fill('Won\nLost');
    await M.follow(choice.getByRole('button', { name: 'Add the item' }));
    const text = p.locator('form', { has: p.locator('input[name="Type"][value="Text"]') });
    await text.getByLabel('Name').fill('Notes');
    await M.follow(text.getByRole('button', { name: 'Add the item' }));
    const file = p.locator('form', { has: p.locator('input[name="Type"][value="File"]') });
    await file.getByLabel('Name').fill('Attachment');
    await M.follow(file.getByRole('button', { name: 'Add the item' }));
    const legends = (await p.locator('section[aria-labelledby=items-title] legend').allTextContents()).map((t) => t.trim());
    assert.deepEqual(legends, ['Result (Choice)', 'Notes (Text of several lines)', 'Attachment (File)']);
    await M.check('the form editor', 'QVReportForm');

    await M.follow(p.getByRole('link', { name: 'Saved queries' }).first());
    await p.getByLabel('Name of the query').fill('Sakura visits');
    const first = p.getByRole('group', { name: 'Condition 1' });
    await first.getByLabel('Item').selectOption({ label: 'Companies' });
    await first.getByLabel('Test').selectOption({ label: 'contains' });
    await first.getByLabel('Value').fill('Sakura');
    await M.follow(p.getByRole('button', { name: 'Save the query' }));
    assert.equal(await p.locator('#query-list a').first().textContent(), 'Sakura visits');
    assert.equal(await p.getByRole('group', { name: 'Condition 1' }).getByLabel('Value').inputValue(), 'Sakura');
    await M.check('the query editor', 'QVReportQueries');

    await M.follow(p.getByRole('link', { name: 'Import' }).last());
    assert.equal(await heading(p), 'Import reports');
    assert.match(await M.text('#import-columns'), /Partner.*Result.*Notes/);
    await M.check('the import page', 'QVReportImport');

    await M.go('page=QVReportManage');
    await p.getByLabel('Only the managers below manage the reports').check();
    await p.getByRole('group', { name: 'Managers', exact: true }).getByLabel('Mia').check();
    await M.follow(p.getByRole('button', { name: 'Save the managers' }));
    assert.ok(await p.getByLabel('Only the managers below manage the reports').isChecked());
    await M.check('the managers page', 'QVReportManage');

    // Company signs are typed in, so that Ann can give Sakura its sign.
    await M.go('page=QVAddressFields');
    await p.locator('#sign-auto').uncheck();
    await M.follow(p.getByRole('button', { name: 'Save the sign settings' }));
  });

  await step('Ann makes Sakura Trading and writes a report; the check refuses 11:00 to 10:00', async () => {
    const p = A.page;
    await A.signIn();
    await A.go('page=QVAddressCompanyEdit');
    await p.getByLabel('Name', { exact: true }).fill('Sakura Trading');
    await p.getByLabel('Sign', { exact: true }).fill('S01');
    await A.follow(p.getByRole('button', { name: 'Save the company' }));
    assert.equal((await p.locator('#company-name').textContent()).trim(), 'Sakura Trading');

    await A.reports();
    assert.equal(await p.getByRole('navigation', { name: 'Reports' }).getByRole('link', { name: 'Management' }).count(), 0);
    await A.section('Write a report');
    await p.getByLabel('For the company').selectOption({ label: 'Sakura Trading' });
    await A.follow(p.getByRole('button', { name: 'Start a new report' }));
    const form = p.locator('#report-form');
    assert.ok(await form.getByRole('group', { name: 'Companies' }).getByLabel('Sakura Trading').isChecked());
    assert.ok(await form.getByRole('group', { name: 'Members' }).getByLabel('Ann').isChecked());
    await form.getByLabel('Subject').fill(MARKUP);
    const date = form.getByRole('group', { name: 'Date', exact: true });
    await date.getByLabel('Year').fill('2030');
    await date.getByLabel('Month').fill('5');
    await date.getByLabel('Day').fill('10');
    await fillTime(form, 'Start time', 11, 0);
    await fillTime(form, 'End time', 10, 0);
    await form.getByLabel('Partner').fill('Mr Tanaka');
    await form.getByRole('group', { name: 'Members' }).getByLabel('Ben').check();
    await form.getByLabel('Result').selectOption('Won');
    await form.getByLabel('Notes').fill(NOTES_TEXT);
    const notes = join(work, 'notes.txt');
    writeFileSync(notes, NOTES_TEXT);
    await form.getByLabel('Attachment').setInputFiles(notes);
    await A.check('the report form', 'QVReportDraft');
    await A.follow(form.getByRole('button', { name: 'Check' }));
    assert.equal(await heading(p), 'Your request could not be carried out');
    assert.match(await A.text(), /the start lies after the end/);
    await A.check('the check\'s error page', 'QVError-Report');
  });

  await step('with 10:00 to 11:00 Ann enters it as private', async () => {
    const p = A.page;
    await A.follow(p.getByRole('link', { name: 'Back to the draft' }));
    const form = p.locator('#report-form');
    assert.equal(await form.getByLabel('Subject').inputValue(), MARKUP);
    assert.match(await A.text('#report-form'), /Attached: notes\.txt/);
    await fillTime(form, 'Start time', 10, 0);
    await fillTime(form, 'End time', 11, 0);
    await A.follow(form.getByRole('button', { name: 'Check' }));
    assert.equal(await heading(p), 'Check the report');
    assert.match(await A.text('#check-facts'), /Notify\s*Ben/);
    await p.getByLabel('Private: only the members and the notified users read it').check();
    await A.follow(p.getByRole('button', { name: 'Enter the report' }));
    assert.equal((await p.locator('#report-subject').textContent()), MARKUP);
    assert.match(await A.text('#report-facts'), /2030\/5\/10 10:00 AM . 11:00 AM/);
    assert.match(await A.text('#report-facts'), /Partner\s*Mr Tanaka/);
    assert.equal(await p.locator('#report-companies a').textContent(), 'Sakura Trading ');
  });

  await step('Ben finds it unread, downloads the file byte for byte and comments', async () => {
    const p = B.page;
    await B.signIn();
    await B.reports();
    await B.section('Received');
    const row = p.locator('#report-list tbody tr').first();
    assert.equal((await row.locator('a').first().textContent()), MARKUP);
    assert.match(await row.textContent(), /Unread/);
    await B.check('the received list', 'QVReportReceived');
    await B.follow(row.locator('a').first());
    const [download] = await Promise.all([p.waitForEvent('download'),
      p.getByRole('link', { name: 'notes.txt' }).click()]);
    const saved = join(work, 'downloaded.txt');
    await download.saveAs(saved);
    assert.deepEqual(readFileSync(saved), Buffer.from(NOTES_TEXT));
    await p.getByLabel('Your comment').fill('Well done <b>really</b>\non two lines');
    await B.follow(p.getByRole('button', { name: 'Add the comment' }));
    assert.match(await B.text('#report-comments'), /Ben .*Well done <b>really<\/b> on two lines/);
    await B.section('Received');
    assert.doesNotMatch(await p.locator('#report-list tbody tr').first().textContent(), /Unread/);
  });

  await step('Ann finds it at the head of her list, with Ben\'s comment', async () => {
    const p = A.page;
    await A.reports();
    assert.deepEqual(await A.listed(), [MARKUP]);
    await A.check('ReportIndex', 'ReportIndex');
    await A.section('Received');
    assert.equal((await A.listed())[0], MARKUP);
    await A.follow(p.locator('#report-list tbody tr').first().locator('a').first());
    assert.match(await A.text('#report-comments'), /Ben .*Well done <b>really<\/b>/);
    await A.check('a report with comments', 'QVReport');
  });

  await step('Ann runs "Sakura visits" and her own searches', async () => {
    const p = A.page;
    await A.section('Search');
    await A.follow(p.getByRole('link', { name: 'Sakura visits' }));
    assert.deepEqual(await A.listed(), [MARKUP]);
    await A.check('the search results', 'QVReportSearch');
    const own = p.locator('section[aria-labelledby=own-title]');
    const first = own.getByRole('group', { name: 'Condition 1' });
    await first.getByLabel('Item').selectOption({ label: 'Result' });
    await first.getByLabel('Test').selectOption({ label: 'equals' });
    await first.getByLabel('Value').fill('Won');
    await A.follow(own.getByRole('button', { name: 'Keep and run the search' }));
    assert.deepEqual(await A.listed(), [MARKUP]);
    await p.locator('section[aria-labelledby=own-title]').getByRole('group', { name: 'Condition 1' }).getByLabel('Value').fill('Lost');
    await A.follow(p.getByRole('button', { name: 'Keep and run the search' }));
    assert.deepEqual(await A.listed(), []);
    assert.equal(await p.locator('#no-hits').count(), 1);
    await p.getByLabel(/^Words in the subject/).fill('tanaka');
    await A.follow(p.getByRole('button', { name: 'Search', exact: true }));
    assert.deepEqual(await A.listed(), [MARKUP]);
  });

  await step('Mia lists the reports by date and does not see the private report', async () => {
    await M.reports();
    assert.deepEqual(await M.listed(), []);
    assert.match(await M.text(), /There are no reports here/);
    await M.section('Received');
    assert.deepEqual(await M.listed(), []);
  });

  await step('Ann reports an event for her group Sales, then writes another report from it', async () => {
    const p = A.page;
    await A.go('page=QVCalendarEntry&SetDate=da.2030.5.12');
    await p.getByLabel('Title', { exact: true }).fill('Visit at Sakura');
    for (const [legend, hour] of [['Start', 14], ['End', 15]]) {
      const set = p.getByRole('group', { name: legend, exact: true }).first();
      await set.getByLabel('Hour', { exact: true }).fill(String(hour));
      await set.getByLabel('Minute', { exact: true }).fill('0');
    }
    await A.follow(p.getByRole('button', { name: 'Enter the event' }));
    const eventUrl = p.url();
    await A.follow(p.getByRole('button', { name: 'Write a report' }));
    const form = p.locator('#report-form');
    await form.getByLabel('Subject').fill('Visit report');
    await form.getByLabel('Partner').fill('Ms Sato');
    await form.getByRole('group', { name: 'Companies' }).getByLabel('Add a company from the address book').selectOption({ label: 'Sakura Trading' });
    await form.getByLabel('Group', { exact: true }).selectOption({ label: 'Sales' });
    await A.follow(form.getByRole('button', { name: 'Save the draft' }));
    assert.equal(await p.locator('#report-form').getByLabel('Group', { exact: true }).locator('option:checked').textContent(), 'Sales');
    await A.follow(p.locator('#report-form').getByRole('button', { name: 'Check' }));
    await A.follow(p.getByRole('button', { name: 'Enter the report' }));
    assert.match(await A.text('#report-facts'), /Group\s*Sales/);
    const first = new URL(p.url()).searchParams.get('RID');

    await p.goto(eventUrl);
    await A.follow(p.getByRole('button', { name: 'Write another report from it' }));
    assert.equal(await p.locator('#report-form').getByLabel('Subject').inputValue(), 'Visit report');
    assert.equal(await p.locator('#draft-apart').count(), 1);
    await A.check('a report from the event\'s report', 'QVReportDraft-from-report');
    await p.locator('#report-form').getByLabel('Subject').fill('Follow-up visit');
    await A.follow(p.locator('#report-form').getByRole('button', { name: 'Check' }));
    await A.follow(p.getByRole('button', { name: 'Enter the report' }));
    assert.equal(await p.locator('#report-subject').textContent(), 'Follow-up visit');
    assert.notEqual(new URL(p.url()).searchParams.get('RID'), first);
    await p.goto(eventUrl);
    assert.equal(new URL(await p.locator('#event-report').getAttribute('href'), p.url()).searchParams.get('RID'), first);

    await A.reports();
    await A.section('Search');
    await p.getByLabel(/^Words in the subject/).fill('visit');
    await A.follow(p.getByRole('button', { name: 'Search', exact: true }));
    assert.deepEqual((await A.listed()).sort(), ['Follow-up visit', 'Visit report']);
    assert.equal(await p.locator('#search-stopped').count(), 0);
  });
}

await runJourney('report', {
  prepare: ({ addUser, odbtool, dir }) => {
    const people = [['mia', 'Mia'], ['ann', 'Ann'], ['ben', 'Ben']].map(([a, n]) => addUser(a, n));
    odbtool('addgroup', dir, 'Sales', 'ann');
    return people;
  },
  journey: async ({ person, prepared, files }) => {
    const people = [];
    for (const who of prepared) people.push(await person(who, Writer));
    await journey(...people, files);
  },
});
