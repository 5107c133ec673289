// The time card and the phone memos in a real browser. Ann and Bob are
// users. Ann signs in, which stamps her arrival, goes out and comes back,
// corrects a day (first wrongly, then to 09:00-18:30 with a break) and
// downloads the month under its own name; Bob sees her in the office, sets her contact memo
// and leaves her a memo whose text is markup; Ann reads it as text,
// deletes it and turns forwarding on, and Bob's next memo is still kept.
// Every page is checked at a desktop and a phone size; a console error,
// script error, dialog or failed request fails the run.
//
// usage: node timecard_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { heading, runJourney, step } from './harness.mjs';

const MEMO = '<script>alert(1)</script> & "q"';
const DAY_MEMO = '客先訪問 café ① "q", 😀';

async function stamp(person, what) {
  const p = person.page;
  await person.follow(p.getByRole('button', { name: what, exact: true }));
}

// Fills the correction of a day's row: times as [hour, minute] or null.
async function correct(person, day, times) {
  const row = person.page.locator(`#day-${day}`);
  await row.locator('summary').click();
  for (const [legend, time] of Object.entries(times)) {
    const field = row.locator('fieldset', { hasText: legend });
    await field.getByLabel('Hour').fill(time ? String(time[0]) : '');
    await field.getByLabel('Minute').fill(time ? String(time[1]) : '');
  }
  await person.follow(row.getByRole('button', { name: 'Save the correction' }));
}

async function journey(A, B, ann) {
  const a = A.page;
  const b = B.page;
  const today = new Date();
  const day = today.getDate() === 1 ? 2 : 1;

  await step('Ann signs in and her arrival is stamped', async () => {
    await A.signIn();
    await A.go('page=TimeCardIndex');
    assert.match(await heading(a), /^Time card/);
    assert.match((await a.locator('[data-stamp="PIn"]').textContent()).trim(), /^\d{1,2}:\d\d [AP]M$/);
    await A.check('the time card', 'timecard');
  });

  await step('Ann goes out and comes back', async () => {
    await stamp(A, 'Go out');
    assert.match((await a.locator('[data-stamp="Out"]').textContent()).trim(), /^\d{1,2}:\d\d [AP]M$/);
    assert.equal((await a.locator('[data-stamp="In"]').textContent()).trim(), '');
    await stamp(A, 'Come back');
    assert.match((await a.locator('[data-stamp="In"]').textContent()).trim(), /^\d{1,2}:\d\d [AP]M$/);
  });

  await step('A correction that comes back without going out is refused', async () => {
    await correct(A, day, { Arrived: [9, 0], 'Came back': [13, 0] });
    assert.match(await A.text(), /Coming back needs a time of going out\./);
    assert.match(await A.text(), /14406/);
    await A.check('the error page', 'error');
  });

  await step('Ann corrects the day to 09:00-18:30 with an hour out and downloads the month', async () => {
    await A.go('page=TimeCardIndex');
    await correct(A, day, {
      Arrived: [9, 0], 'Went out': [12, 0], 'Came back': [13, 0], Left: [18, 30],
    });
    assert.equal((await a.locator(`#day-${day} .worked`).textContent()).trim(), '8:30');
    // The link saves the month under its own name, in UTF-8 after a byte
    // order mark, the memo's line of Japanese and accents kept.
    const row = a.locator(`#day-${day}`);
    await row.locator('summary').click();
    await row.getByLabel('Memo').fill(DAY_MEMO);
    await A.follow(row.getByRole('button', { name: 'Save the correction' }));
    const [download] = await Promise.all([a.waitForEvent('download'), a.locator('#csv-link').click()]);
    const month = String(today.getMonth() + 1).padStart(2, '0');
    assert.equal(download.suggestedFilename(), `timecard-${today.getFullYear()}-${month}.csv`);
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const csv = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(Buffer.concat(chunks));
    assert.ok(csv.startsWith('\uFEFF"Date"'), csv);
    const date = `${today.getFullYear()}/${today.getMonth() + 1}/${day}`;
    assert.ok(csv.includes(`"${date}","9:00","12:00","13:00","18:30","8:30","${DAY_MEMO.replace(/"/g, '""')}"`), csv);
    await A.check('the corrected month', 'timecard-month');
  });

  await step('Bob sees Ann in the office and sets her contact memo', async () => {
    await B.signIn();
    await B.go('page=TimeCardIndex');
    const row = b.locator(`tr[data-user="${ann.account}"]`);
    assert.equal(await row.locator('.status').getAttribute('data-status'), 'Come');
    await row.getByLabel(`Contact memo of ${ann.name}`).fill('At the client until 3');
    await B.follow(row.getByRole('button', { name: 'Set' }));
    assert.equal(await b.locator(`tr[data-user="${ann.account}"]`).getByLabel(`Contact memo of ${ann.name}`)
      .inputValue(), 'At the client until 3');
    await B.check('the colleagues', 'timecard-colleagues');
  });

  const leaveMemo = async (text) => {
    await B.go('page=CalendarMemoHistory');
    await b.getByLabel('For', { exact: true }).selectOption({ label: ann.name });
    await b.getByLabel('Caller').fill('Oda');
    await b.getByLabel('Memo', { exact: true }).fill(text);
    await B.follow(b.getByRole('button', { name: 'Leave the memo' }));
    assert.match(await B.text(), /The memo was left\./);
  };

  await step('Bob leaves Ann a memo whose text is markup', async () => {
    await leaveMemo(MEMO);
    await B.check('the memo page', 'memos');
  });

  await step('Ann reads the memo as text, deletes it and turns forwarding on', async () => {
    await A.go('page=CalendarMemoHistory');
    assert.equal((await a.locator('#unread').textContent()).trim(), '(Unread: 1)');
    await A.follow(a.locator('#memos').getByRole('button', { name: 'Read' }));
    assert.equal(await a.locator('#memo .memo-text').textContent(), MEMO);
    assert.equal((await a.locator('#unread').textContent()).trim(), '(Unread: 0)');
    await A.check('a memo', 'memo');
    await A.follow(a.locator('#memos').getByRole('button', { name: 'Delete' }));
    assert.equal(await a.locator('#memos').count(), 0);
    await a.getByLabel('Forward new memos by mail').check();
    await A.follow(a.getByRole('button', { name: 'Save the forwarding' }));
    assert.ok(await a.getByLabel('Forward new memos by mail').isChecked());
  });

  await step('Bob\'s next memo is kept although it cannot be mailed', async () => {
    await leaveMemo('Please call back');
    await A.go('page=CalendarMemoHistory');
    assert.equal(await a.locator('#memos tbody tr').count(), 1);
    assert.match(await A.text('#memos'), /Bob New/);
  });

  for (const person of [A, B]) {
    const body = await person.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), 'the memo reached a page as markup');
  }
}

// The working day changes at midnight here, so that the stamps, the day
// shown and the colleagues' presence (which reads the calendar day) agree
// whatever the hour the journey runs at.
function changeTheDayAtMidnight(odbtool, dir) {
  const office = join(dir, 'qrv4v2/data/office.odb');
  const id = /child Office -> (\d+)/.exec(odbtool('dump', office))[1];
  odbtool('set', office, id, 'DateHour', '0');
}

await runJourney('time card', {
  prepare: ({ addUser, odbtool, dir }) => {
    changeTheDayAtMidnight(odbtool, dir);
    return [addUser('ann', 'Ann'), addUser('bob', 'Bob')];
  },
  journey: async ({ person, prepared: [ann, bob] }) => journey(await person(ann), await person(bob), ann),
});
