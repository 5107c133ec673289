// Projects in a real browser: Mia imports a project whose task name is
// markup, gives Draw to Ann with an estimate and adds Review under Build
// for Ben; Ann sees the news, starts and finishes Draw and adds a document
// with a file for Ben; Ben reads it, downloads the file, comments and
// clears his notices; last, an import with an impossible date is refused
// line by line and adds nothing. Every page is checked at a desktop and
// at a phone size; any console error, script error or failed request
// fails the run (the error page is an answer).
//
// usage: node project_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { sizes, heading, Person, runJourney, step } from './harness.mjs';

const [desktop, phone] = sizes;

const MARKUP = '<script>alert(1)</script> & "q"';
// The project as the import file gives it: Mia leads, Ann and Ben are
// members; Ben leads Design, so he hears of Draw's finish.
const PROJECT_CSV = [
  'Project,Apollo,2024/1/1,2030/12/31,,,Welcome to Apollo,Mia,,3,Mia,,Ann,,Ben,',
  'Item,Estimate,Line,10',
  'Theme,Design,Apollo,2024/2/1,2029/12/31,Ben,',
  'Theme,Build,Apollo,2024/3/1,2030/6/30,Ann,',
  'Task,Draw,Apollo\\Design,2024/3/1,2029/3/31,,,Floor plans',
  'Task,"<script>alert(1)</script> & ""q""",Apollo\\Build,2024/4/1,2030/5/31,,,,,1,Ben,',
  'Link,Site,https://example.org/apollo,1',
  '',
].join('\n');
const FAILING_CSV = [
  'Project,Zeus,2024/1/1,2030/12/31,,,,Mia,,1,Mia,',
  'Theme,Design,Zeus,2024/2/1,2029/12/31,Mia,',
  'Task,Draw,Zeus\\Design,2024/2/30,2029/3/31',
  '',
].join('\n');
let pid = '';
const PLAN_TEXT = 'The floor plans, as drawn.\nSecond line & <b>not bold</b>\n';

class Member extends Person {
  // Every check also makes sure that the markup name reached no page as markup.
  async check(what, shotName) {
    await super.check(what, shotName);
    const body = await this.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), `${what}: the task name reached the page as markup`);
  }

  async projects() {
    await this.go('page=QVIndex');
    await this.follow(this.page.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'Projects' }));
    assert.equal(await heading(this.page), 'Projects');
  }

  async apollo() {
    await this.follow(this.page.getByRole('main').getByRole('link', { name: 'Apollo' }).first());
    assert.equal(await heading(this.page), 'Apollo');
  }

  newsTable() {
    return this.page.getByRole('region', { name: 'Projects with news' });
  }
}

// The chart row of a node (the one beside its bars) and its bar texts.
function chartRow(page, name) {
  return page.locator('table.gantt tbody tr:not(.gantt-title)', {
    has: page.locator('th.gantt-name', { hasText: name }),
  });
}

async function fillDate(form, legend, year, month, day) {
  const set = form.getByRole('group', { name: legend });
  await set.getByLabel('Year').fill(String(year));
  await set.getByLabel('Month').fill(String(month));
  await set.getByLabel('Day').fill(String(day));
}

async function journey(M, A, B, work) {
  await step('Mia opens Projects and imports Apollo', async () => {
    const p = M.page;
    await M.signIn();
    await M.projects();
    assert.match(await M.text(), /You are a member of no project/);
    await M.check('ProjectIndex, empty');
    await M.follow(p.getByRole('navigation', { name: 'Projects' }).getByRole('link', { name: 'Import' }));
    assert.equal(await heading(p), 'Import a project');
    await M.check('the import page', 'QVProjectImport');
    const file = join(work, 'apollo.csv');
    writeFileSync(file, PROJECT_CSV);
    await p.getByLabel('File', { exact: true }).setInputFiles(file);
    await p.getByLabel('Order of the dates').selectOption({ label: 'Year/month/day' });
    await M.follow(p.getByRole('button', { name: 'Import' }));
    assert.equal(await heading(p), 'Apollo');
    pid = new URL(p.url()).searchParams.get('PID');
  });

  await step('the project page shows both themes and the tasks with their bars', async () => {
    const p = M.page;
    for (const name of ['Apollo', 'Design', 'Build', 'Draw', MARKUP]) {
      const row = chartRow(p, name);
      assert.equal(await row.count(), 1, `one chart row for ${name}`);
      assert.match(await row.locator('.gantt-bar.plan .proj-sr').textContent(), /^Planned: \d+\/\d+\/\d+ . \d+\/\d+\/\d+$/);
    }
    assert.equal(await p.getByRole('link', { name: MARKUP, exact: true }).count(), 1);
    assert.match(await M.text('.proj-about'), /Welcome to Apollo/);
    const site = p.getByRole('link', { name: 'Site' });
    assert.equal(await site.getAttribute('href'), 'https://example.org/apollo');
    assert.equal(await site.getAttribute('rel'), 'noopener');
    // Every month of the view has its label and each of its days a number.
    const months = await p.locator('table.gantt th.gantt-month').evaluateAll((cells) =>
      cells.map((c) => ({ text: c.textContent.trim(), days: Number(c.getAttribute('colspan')) })));
    assert.equal(months.length, 3, 'three months are shown');
    for (const month of months) assert.match(month.text, /^\d{4}\/\d{1,2}$/);
    const days = await p.locator('table.gantt th.gantt-day').allTextContents();
    assert.equal(days.length, months.reduce((sum, m) => sum + m.days, 0), 'a day number for each day');
    let at = 0;
    for (const month of months) {
      assert.deepEqual(days.slice(at, at + month.days).map(Number),
        Array.from({ length: month.days }, (_, i) => i + 1), `the days of ${month.text}`);
      at += month.days;
    }
    await M.check('the project page', 'QVProject');
    // On a phone the day grid scrolls in its own box and a row's name
    // stands above its bars.
    await p.setViewportSize({ width: phone.width, height: phone.height });
    const box = await p.locator('.gantt-box').evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth }));
    assert.ok(box.scroll > box.client, 'the chart box does not scroll sideways');
    const title = p.locator('tr.gantt-title', { hasText: MARKUP });
    assert.ok(await title.isVisible(), 'the name row above the bars is hidden on a phone');
    assert.equal(await title.getByRole('link').textContent(), MARKUP);
    await p.setViewportSize({ width: desktop.width, height: desktop.height });
  });

  await step('Mia gives Draw to Ann with an estimate', async () => {
    const p = M.page;
    await M.follow(p.getByRole('link', { name: 'Draw', exact: true }).first());
    assert.equal(await M.text('#task-name'), 'Draw');
    const form = p.locator('form', { has: p.getByRole('button', { name: 'Save the task' }) });
    await form.getByRole('group', { name: 'Members' }).getByLabel('Ann').check();
    await form.getByLabel('Estimate').fill('5 days');
    await M.follow(form.getByRole('button', { name: 'Save the task' }));
    assert.match(await M.text('#task-facts'), /Members\s*Ann/);
    assert.match(await M.text('#task-facts'), /Estimate\s*5 days/);
    await M.check('the task page', 'QVProjectTask');
  });

  await step('Mia adds Review under Build for Ben, choosing the parent in the path list', async () => {
    const p = M.page;
    await M.go(`page=QVProject&PID=${pid}`);
    await M.follow(p.getByRole('link', { name: 'New task' }));
    const form = p.locator('form', { has: p.getByRole('button', { name: 'Add the task' }) });
    await form.getByLabel('Name', { exact: true }).fill('Review');
    await form.getByLabel('Below').selectOption({ label: 'Apollo > Build' });
    await fillDate(form, 'Planned start', 2025, 1, 1);
    await fillDate(form, 'Planned end', 2030, 1, 31);
    await form.getByRole('group', { name: 'Members' }).getByLabel('Ben').check();
    await M.follow(form.getByRole('button', { name: 'Add the task' }));
    assert.equal(await M.text('#task-name'), 'Review');
    assert.match(await M.text('main p.muted'), /Apollo > Build > Review/);
  });

  await step('Mia looks at a theme, the settings and the items and links', async () => {
    const p = M.page;
    await M.go(`page=QVProject&PID=${pid}`);
    await M.follow(p.getByRole('link', { name: 'Build', exact: true }).first());
    assert.equal(await heading(p), 'Theme: Build');
    // A theme's parent list leaves the theme itself out.
    const options = await p.getByLabel('Below').locator('option').allTextContents();
    assert.deepEqual(options.map((t) => t.trim()), ['Apollo', 'Apollo > Design']);
    await M.check('the theme page', 'QVProjectTheme');
    await M.follow(p.getByRole('navigation', { name: 'Projects' }).getByRole('link', { name: 'Settings' }));
    assert.equal(await heading(p), 'Settings: Apollo');
    await M.check('the settings page', 'QVProjectSettings');
    await M.follow(p.getByRole('navigation', { name: 'Projects' }).getByRole('link', { name: 'Items and links' }));
    assert.equal(await heading(p), 'Items and links: Apollo');
    await M.check('the items and links page', 'QVProjectItems');
  });

  await step('Ann sees Apollo with news and Draw unread, starts and finishes Draw', async () => {
    const p = A.page;
    await A.signIn();
    await A.projects();
    assert.equal(await A.newsTable().getByRole('link', { name: 'Apollo' }).count(), 1);
    await A.check('ProjectIndex with news', 'ProjectIndex');
    await A.follow(A.newsTable().getByRole('link', { name: 'Apollo' }));
    assert.match(await A.text('#unread-tasks'), /Draw/);
    await A.follow(p.locator('#unread-tasks').getByRole('link', { name: 'Draw' }));
    await A.follow(p.getByRole('button', { name: 'Start the task today' }));
    await A.follow(p.getByRole('button', { name: 'Finish the task today' }));
    assert.match(await A.text('#task-facts'), /Status\s*Finish/);
    await A.go(`page=QVProject&PID=${pid}`);
    const draw = chartRow(p, 'Draw');
    assert.match(await draw.textContent(), /Finish/);
    const actual = p.locator('table.gantt tr.gantt-actual').filter({ has: p.locator('.gantt-bar.actual') });
    assert.ok(await actual.count() >= 1, 'no actual bar');
    const texts = await p.locator('.gantt-bar.actual .proj-sr').allTextContents();
    assert.ok(texts.some((t) => /^Actual: (\d+\/\d+\/\d+) . \1$/.test(t)), `an actual bar of one day: ${texts}`);
  });

  await step('Ann writes the draft Plans with a file and Ben to notify, and adds it below Draw', async () => {
    const p = A.page;
    await A.follow(p.getByRole('link', { name: 'Write a document' }).first());
    assert.equal(await heading(p), 'Document draft');
    const file = join(work, 'plans.txt');
    writeFileSync(file, PLAN_TEXT);
    const form = p.locator('form', { has: p.getByRole('button', { name: 'Save the draft' }) });
    await form.getByLabel('Title').fill('Plans');
    await form.getByLabel('Text', { exact: true }).fill('What the plans must show.');
    await form.getByLabel('File', { exact: true }).setInputFiles(file);
    await form.getByLabel('Also notify').selectOption({ label: 'Ben' });
    await A.follow(form.getByRole('button', { name: 'Save the draft' }));
    assert.match(await A.text('#draft-notified'), /Ben/);
    await p.getByLabel('Below').selectOption({ label: 'Apollo > Design > Draw' });
    await A.check('the draft page', 'QVProjectDraft');
    await A.follow(p.getByRole('button', { name: 'Add the document' }));
    assert.equal(await A.text('#doc-name'), 'Plans');
    assert.match(await A.text(), /Below: Apollo\\Design\\Draw/);
  });

  await step('Ben sees Plans and the finished Draw, reads Plans, downloads its file and comments', async () => {
    const p = B.page;
    await B.signIn();
    await B.projects();
    await B.follow(B.newsTable().getByRole('link', { name: 'Apollo' }));
    assert.match(await B.text('#unread-docs'), /Plans/);
    assert.match(await B.text('#unread-tasks'), /Draw\s*Finish/);
    await B.follow(p.locator('#unread-docs').getByRole('link', { name: 'Plans' }));
    const [download] = await Promise.all([p.waitForEvent('download'),
      p.getByRole('link', { name: 'plans.txt' }).click()]);
    const saved = join(work, 'downloaded.txt');
    await download.saveAs(saved);
    assert.deepEqual(readFileSync(saved), Buffer.from(PLAN_TEXT));
    await p.getByLabel('Your comment').fill('Looks right <b>to me</b>');
    await B.follow(p.getByRole('button', { name: 'Add the comment' }));
    assert.match(await B.text('#doc-comments'), /Ben\s.*Looks right <b>to me<\/b>/);
    await B.check('the document page', 'QVProjectDoc');
  });

  await step('Ben reads the rest and clears his notices: Apollo has no news for him', async () => {
    const p = B.page;
    await B.go(`page=QVProject&PID=${pid}`);
    for (;;) {
      const unread = p.locator('#unread-tasks a, #unread-docs a');
      if (await unread.count() === 0) break;
      await B.follow(unread.first());
      await B.go(`page=QVProject&PID=${pid}`);
    }
    await B.follow(p.getByRole('button', { name: 'Clear read notices' }));
    assert.match(await B.text('section[aria-labelledby=news-title]'), /Nothing unread/);
    await B.projects();
    assert.match(await B.text(), /Nothing new in your projects/);
  });

  await step('an import with an impossible date lists the line and adds no project', async () => {
    const p = M.page;
    await M.go('page=QVProjectImport');
    const file = join(work, 'zeus.csv');
    writeFileSync(file, FAILING_CSV);
    await p.getByLabel('File', { exact: true }).setInputFiles(file);
    await M.follow(p.getByRole('button', { name: 'Import' }));
    const rows = p.locator('#import-errors tbody tr');
    assert.equal(await rows.count(), 1);
    const cells = (await rows.first().locator('td').allTextContents()).map((t) => t.trim());
    assert.deepEqual(cells.slice(0, 2), ['3', '10401']);
    assert.match(cells[2], /not a valid date/);
    await M.check('the import error page', 'QVError-Project');
    await M.projects();
    assert.equal(await p.getByRole('link', { name: 'Zeus' }).count(), 0);
    assert.equal(await p.getByRole('main').getByRole('link', { name: 'Apollo' }).count(), 1);
  });
}

await runJourney('project', {
  prepare: ({ addUser }) => [['mia', 'Mia'], ['ann', 'Ann'], ['ben', 'Ben']].map(([a, n]) => addUser(a, n)),
  journey: async ({ person, prepared, files }) => {
    const people = [];
    for (const who of prepared) people.push(await person(who, Member));
    await journey(...people, files);
  },
});
