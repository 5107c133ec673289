// The schedule in a real browser. Ann and Bob are users, both in the group
// "Team"; dates count from the coming Monday. Ann, as administrator, adds
// "Room 1" in the group "Rooms" and imports a holiday on Wednesday; she
// enters a Tuesday meeting with Bob, the room and a file under a title that
// is markup, and a private event on Wednesday. Bob sees the notice, sees
// only the time of the private event, and is refused the room at a clashing
// time, his form coming back as he filled it. Bob enters an event, goes
// Back and enters it again, which makes no second one, nor does a
// double-click. Ann enters a weekly standup for four Mondays; Bob declines the
// second with a note. Ann finds free times of both on Thursday and makes
// two of them a temporary event, which Bob sees and Ann fixes; Bob deletes
// Ann's lunch with him once he confirmed it. Every page is
// checked at a desktop and a phone size; a console error, script error,
// dialog or failed request fails the run.
//
// usage: node schedule_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, runJourney, step } from './harness.mjs';

const TITLE = '<script>alert(1)</script> & "q"';
const FILE = Buffer.from('minutes of the meeting\r\n\u0000\u00ff bytes kept as they are\n', 'latin1');

// The coming Monday and the days after it, as the pages count them.
const monday = new Date();
monday.setHours(12, 0, 0, 0);
monday.setDate(monday.getDate() + ((8 - monday.getDay()) % 7 || 7));
const day = (offset) => {
  const d = new Date(monday);
  d.setDate(d.getDate() + offset);
  return d;
};
const arg = (d) => `da.${d.getFullYear()}.${d.getMonth() + 1}.${d.getDate()}`;

async function fillDate(page, legend, d) {
  const set = page.getByRole('group', { name: legend, exact: true }).first();
  await set.getByLabel('Year', { exact: true }).fill(String(d.getFullYear()));
  await set.getByLabel('Month', { exact: true }).fill(String(d.getMonth() + 1));
  await set.getByLabel('Day', { exact: true }).fill(String(d.getDate()));
}

async function fillTime(page, legend, hour, minute) {
  const set = page.getByRole('group', { name: legend, exact: true }).first();
  await set.getByLabel('Hour', { exact: true }).fill(String(hour));
  await set.getByLabel('Minute', { exact: true }).fill(String(minute));
}

// The events of one day of a week view, as their text.
async function dayText(page, d) {
  const key = `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
  return (await page.locator(`section.cal-day[data-date="${key}"]`).textContent()).replace(/\s+/g, ' ');
}

async function journey(A, B, ann, bob, adminPassword, work) {
  const a = A.page;
  const b = B.page;

  await step('the administrator adds Room 1 in Rooms and imports a holiday on Wednesday', async () => {
    await A.signIn();
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.match(await heading(a), /^Week/);
    await A.follow(a.getByRole('link', { name: 'Administration', exact: true }));
    await a.getByLabel('Administrator password').fill(adminPassword);
    await A.follow(a.getByRole('button', { name: 'Continue' }));
    await A.go('page=QVCalendarAdmin');
    assert.equal(await heading(a), 'Schedule administration');
    await a.getByLabel('New group').fill('Rooms');
    await A.follow(a.getByRole('button', { name: 'Add the group' }));
    await a.locator('#facility-name').fill('Room 1');
    await a.locator('#facility-group').selectOption({ label: 'Rooms' });
    await A.follow(a.getByRole('button', { name: 'Add the facility' }));
    assert.equal(await a.getByLabel('Name of Room 1').inputValue(), 'Room 1');
    const wednesday = day(2);
    const csv = join(work, 'holidays.csv');
    writeFileSync(csv, `${wednesday.getFullYear()}/${wednesday.getMonth() + 1}/${wednesday.getDate()},Founders Day\n`);
    await a.getByLabel('File of holidays (comma-separated values)').setInputFiles(csv);
    await A.follow(a.locator('#holiday-upload').getByRole('button', { name: 'Upload the file' }));
    await A.follow(a.getByRole('button', { name: 'Import the holidays' }));
    await A.go(`page=QVCalendarAdmin&date=${arg(wednesday)}`);
    assert.match(await A.text('#holidays'), /Founders Day/);
    await A.check('the schedule administration', 'QVCalendarAdmin');
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.match(await dayText(a, wednesday), /Founders Day/);
    assert.doesNotMatch(await dayText(a, day(1)), /Founders Day/);
  });

  let meetingUrl = '';
  await step('Ann enters Tuesday 10:00-11:00 with Bob, Room 1 and a file under a title that is markup', async () => {
    await A.go(`page=QVCalendarEntry&SetDate=${arg(day(1))}`);
    assert.equal(await heading(a), 'New event');
    await a.getByLabel('Title', { exact: true }).fill(TITLE);
    await fillDate(a, 'Date (first day)', day(1));
    await fillDate(a, 'Last day', day(1));
    await fillTime(a, 'Start', 10, 0);
    await fillTime(a, 'End', 11, 0);
    await a.getByLabel(bob.name, { exact: true }).check();
    await a.getByLabel('Room 1', { exact: false }).check();
    const file = join(work, 'minutes.txt');
    writeFileSync(file, FILE);
    await a.getByLabel('Files to attach').setInputFiles(file);
    await A.check('the entry form', 'QVCalendarEntry');
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    meetingUrl = a.url();
    assert.equal((await a.locator('#event-title').textContent()), TITLE);
    assert.equal((await a.locator('#event-event').textContent()), TITLE);
    assert.match(await A.text('#participants'), new RegExp(`${ann.name}.*${bob.name}`));
    assert.match(await A.text('#facilities'), /Room 1/);
    const href = await a.locator('#files a').first().getAttribute('href');
    const answer = await a.request.get(new URL(href, a.url()).href);
    assert.equal(answer.status(), 200);
    assert.ok(Buffer.from(await answer.body()).equals(FILE), 'the file comes back byte for byte');
    await A.check('the event', 'CalendarView');
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.ok((await dayText(a, day(1))).includes(TITLE), 'the week shows the title as text');
  });

  await step('Ann enters a private event on Wednesday; Bob sees its time and "(Private)" only', async () => {
    await A.go(`page=QVCalendarEntry&SetDate=${arg(day(2))}`);
    await a.getByLabel('Title', { exact: true }).fill('Salary talks');
    await fillDate(a, 'Date (first day)', day(2));
    await fillDate(a, 'Last day', day(2));
    await fillTime(a, 'Start', 14, 0);
    await fillTime(a, 'End', 15, 0);
    await a.getByLabel('Private (others see only the time)').check();
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    assert.equal(await a.locator('#event-title').textContent(), 'Salary talks');
    await B.signIn();
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    await b.locator('#who-id').selectOption({ label: ann.name });
    await B.follow(b.getByRole('button', { name: 'Show' }));
    const wednesday = await dayText(b, day(2));
    assert.match(wednesday, /\(Private\)/);
    assert.doesNotMatch(wednesday, /Salary/);
    assert.equal(await b.locator(`section.cal-day[data-date="${day(2).getFullYear()}-${day(2).getMonth() + 1}-${day(2).getDate()}"] a[href*="CalendarView"]`).count(), 0);
    await B.check('Ann\'s week as Bob sees it', 'CalendarWeek');
  });

  await step('Ann attaches a file kept in her drafts to a Saturday event', async () => {
    await A.go('page=QVMailCompose');
    const agenda = join(work, 'agenda.txt');
    writeFileSync(agenda, 'agenda: figures, plans\n');
    await a.getByLabel('File to attach').setInputFiles(agenda);
    await A.follow(a.getByRole('button', { name: 'Attach the file' }));
    await A.go(`page=QVCalendarEntry&SetDate=${arg(day(5))}`);
    const drafts = a.getByRole('group', { name: 'Files from my drafts' });
    await drafts.getByLabel('agenda.txt').check();
    await A.check('the entry form with draft files', 'QVCalendarEntry-drafts');
    await a.getByLabel('Title', { exact: true }).fill('Budget review');
    await fillDate(a, 'Date (first day)', day(5));
    await fillDate(a, 'Last day', day(5));
    await fillTime(a, 'Start', 9, 0);
    await fillTime(a, 'End', 10, 0);
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    assert.equal(await a.locator('#event-title').textContent(), 'Budget review');
    const href = await a.locator('#files a').first().getAttribute('href');
    const answer = await a.request.get(new URL(href, a.url()).href);
    assert.equal(await answer.text(), 'agenda: figures, plans\n');
  });

  await step('Bob sees the "Entry" notice and is refused Room 1 at a clashing time', async () => {
    await B.follow(b.getByRole('link', { name: 'Notices', exact: true }));
    assert.equal(await heading(b), 'Notices');
    const notice = b.locator('#notices tr[data-type="Entry"]').first();
    assert.match((await notice.textContent()).replace(/\s+/g, ' '), /Entered/);
    assert.ok((await notice.textContent()).includes(TITLE));
    await B.check('the notices', 'QVCalendarNotify');
    await B.go(`page=QVCalendarEntry&SetDate=${arg(day(1))}`);
    await b.getByLabel('Title', { exact: true }).fill('My booking');
    await fillDate(b, 'Date (first day)', day(1));
    await fillDate(b, 'Last day', day(1));
    await fillTime(b, 'Start', 10, 30);
    await fillTime(b, 'End', 11, 30);
    await b.getByLabel('Room 1', { exact: false }).check();
    await B.follow(b.getByRole('button', { name: 'Enter the event' }));
    assert.match(await B.text(), /Room 1: the facility is booked by another event at that time\./);
    assert.match(await B.text(), /14312/);
    await B.check('the clash', 'error-clash');
    // The refused form holds what Bob chose, all but files.
    assert.equal(await b.getByLabel('Title', { exact: true }).inputValue(), 'My booking');
    assert.ok(await b.getByLabel('Room 1', { exact: false }).isChecked(), 'the room stays chosen');
    assert.match(await B.text('#files-again'), /choose them again/);
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.doesNotMatch(await dayText(b, day(1)), /My booking/);
  });

  await step('an event is entered once: Back and "Enter the event" again make no second one', async () => {
    await B.go(`page=QVCalendarEntry&SetDate=${arg(day(4))}`);
    await b.getByLabel('Title', { exact: true }).fill('Once only');
    await fillDate(b, 'Date (first day)', day(4));
    await fillDate(b, 'Last day', day(4));
    await fillTime(b, 'Start', 15, 0);
    await fillTime(b, 'End', 16, 0);
    await B.follow(b.getByRole('button', { name: 'Enter the event' }));
    await b.goBack();
    assert.equal(await b.getByLabel('Title', { exact: true }).inputValue(), 'Once only');
    await B.follow(b.getByRole('button', { name: 'Enter the event' }));
    assert.match(await B.text(), /This was already entered\./);
    await B.check('already entered', 'already-entered');
    await B.follow(b.locator('#entered-record'));
    assert.match(await B.text(), /Once only/);
    // A double-click makes one event: the browser sends one request (the
    // second submission replaces the first before it leaves the page), and
    // were both sent, they would carry one token.
    await B.go(`page=QVCalendarEntry&SetDate=${arg(day(4))}`);
    await b.getByLabel('Title', { exact: true }).fill('Clicked twice');
    await fillDate(b, 'Date (first day)', day(4));
    await fillDate(b, 'Last day', day(4));
    await fillTime(b, 'Start', 17, 0);
    await fillTime(b, 'End', 18, 0);
    await Promise.all([b.waitForEvent('load'), b.getByRole('button', { name: 'Enter the event' }).dblclick()]);
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    const thursday = await dayText(b, day(4));
    assert.equal(thursday.split('Once only').length - 1, 1, thursday);
    assert.equal(thursday.split('Clicked twice').length - 1, 1, thursday);
  });

  await step('Ann enters a weekly standup with Bob for four Mondays', async () => {
    await A.go(`page=QVCalendarEntry&Kind=repeat&SetDate=${arg(monday)}`);
    await a.getByLabel('Title', { exact: true }).fill('Standup');
    await fillDate(a, 'Date (first day)', monday);
    await fillTime(a, 'Start', 9, 0);
    await fillTime(a, 'End', 9, 15);
    await a.getByLabel('Pattern', { exact: true }).selectOption('week');
    await a.getByLabel('On (weekly patterns)').selectOption('1');
    await a.getByLabel('Until a last date').check();
    await fillDate(a, 'Last date', day(21));
    await a.getByLabel(bob.name, { exact: true }).check();
    // Repeating events may not reserve facilities here: the form says so.
    assert.equal(await a.locator('input[name="FID"]').count(), 0);
    assert.match(await A.text('#no-repeat-facilities'), /cannot reserve facilities/);
    await A.check('the repeating entry form', 'QVCalendarEntry-repeat');
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    for (const week of [0, 7, 14, 21]) {
      await A.go(`page=CalendarWeek&date=${arg(day(week))}`);
      assert.match(await dayText(a, day(week)), /Standup\*/, `the standup on Monday +${week}`);
    }
    await A.go(`page=CalendarWeek&date=${arg(day(28))}`);
    assert.doesNotMatch(await dayText(a, day(28)), /Standup/);
  });

  await step('Bob declines the second standup with a note, and stays a participant', async () => {
    await B.go(`page=CalendarWeek&date=${arg(day(7))}`);
    await B.follow(b.locator('section.cal-day a', { hasText: 'Standup' }).first());
    assert.equal(await b.locator('#decline-form input[value="after"]').count(), 0);
    await b.getByLabel('Note with the decline').fill('At the dentist');
    await B.follow(b.getByRole('button', { name: 'Decline', exact: true }));
    assert.match(await B.text('#participants'), new RegExp(`${bob.name} declined this occurrence: At the dentist`));
    await A.go(`page=CalendarWeek&date=${arg(day(7))}`);
    await A.follow(a.locator('section.cal-day a', { hasText: 'Standup' }).first());
    assert.match(await A.text('#participants'), /At the dentist/);
    assert.match(await A.text('#event-repeat'), /Every week/);
    await A.check('the declined standup', 'CalendarView-declined');
    await A.go(`page=CalendarWeek&date=${arg(day(14))}`);
    await A.follow(a.locator('section.cal-day a', { hasText: 'Standup' }).first());
    assert.match(await A.text('#participants'), new RegExp(bob.name));
    assert.doesNotMatch(await A.text('#participants'), /dentist/);
  });

  await step('Ann makes two free windows of Thursday a temporary event; Bob sees both; Ann fixes the second', async () => {
    const thursday = day(3);
    await A.follow(a.getByRole('link', { name: 'Free times', exact: true }));
    assert.equal(await heading(a), 'Free times');
    await a.locator('#lookup-form').getByLabel(bob.name, { exact: true }).check();
    await fillDate(a, 'From', thursday);
    await fillDate(a, 'To', thursday);
    await a.getByLabel('From hour').fill('9');
    await a.getByLabel('To hour').fill('18');
    await a.getByLabel('Days', { exact: true }).selectOption('1');
    await A.follow(a.getByRole('button', { name: 'Look for free times' }));
    const windows = a.locator('#windows input[name="ChooseDates"]');
    assert.ok(await windows.count() >= 2, 'two windows at least');
    await A.check('the free times', 'QVCalendarFree');
    await windows.nth(0).check();
    await windows.nth(1).check();
    await a.locator('#free-event').fill('Planning');
    await a.getByLabel(/One temporary event/).check();
    await A.follow(a.getByRole('button', { name: 'Enter the chosen windows' }));
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    const seen = b.locator(`section.cal-day[data-date="${thursday.getFullYear()}-${thursday.getMonth() + 1}-${thursday.getDate()}"] a`, { hasText: 'Planning' });
    assert.equal(await seen.count(), 2);
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    const mine = a.locator('section.cal-day a', { hasText: 'Planning' });
    assert.equal(await mine.count(), 2);
    const firstLine = (await mine.nth(0).textContent()).trim();
    await A.follow(mine.nth(1));
    assert.match(await A.text('#event-facts'), /Temporary/);
    const candidates = (await A.text('#candidates')).replace(/\s+/g, ' ');
    assert.match(candidates, /Candidate 1: \S+ [\d/]+ \d+:\d\d [AP]M\u2013\d+:\d\d [AP]M .*Candidate 2: \S+ [\d/]+ \d+:\d\d [AP]M\u2013\d+:\d\d [AP]M/,
      'each candidate with its times');
    await A.check('a temporary event', 'CalendarView-temporary');
    await A.follow(a.locator('#candidates button').nth(1));
    const left = a.locator('section.cal-day a', { hasText: 'Planning' });
    assert.equal(await left.count(), 1);
    assert.notEqual((await left.first().textContent()).trim(), firstLine, 'the first candidate left the week');
  });

  await step('Bob deletes Ann\'s Friday lunch with him only after he confirmed it; Ann has no "Decline" on it', async () => {
    const friday = day(4);
    await A.go(`page=QVCalendarEntry&SetDate=${arg(friday)}`);
    await a.getByLabel('Title', { exact: true }).fill('Lunch');
    await fillDate(a, 'Date (first day)', friday);
    await fillDate(a, 'Last day', friday);
    await fillTime(a, 'Start', 12, 0);
    await fillTime(a, 'End', 13, 0);
    await a.getByLabel(bob.name, { exact: true }).check();
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    assert.equal(await a.getByRole('button', { name: 'Decline', exact: true }).count(), 0, 'the creator declines nothing');
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    await B.follow(b.locator('section.cal-day a', { hasText: 'Lunch' }).first());
    assert.equal(await b.getByRole('button', { name: 'Decline', exact: true }).count(), 1);
    await B.follow(b.getByRole('button', { name: 'Delete the event' }));
    const question = b.getByRole('alert').filter({ hasText: 'Delete it?' });
    assert.match((await question.textContent()).replace(/\s+/g, ' '), /made by somebody else/);
    await B.check('the deletion\'s question', 'CalendarView-delete-confirm');
    await B.follow(question.getByRole('link', { name: 'No, keep it' }));
    assert.equal(await b.getByRole('alert').filter({ hasText: 'Delete it?' }).count(), 0);
    await B.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.match(await dayText(b, friday), /Lunch/, 'kept when Bob said no');
    await B.follow(b.locator('section.cal-day a', { hasText: 'Lunch' }).first());
    await B.follow(b.getByRole('button', { name: 'Delete the event' }));
    await B.follow(b.getByRole('button', { name: 'Yes, delete it' }));
    assert.match(await heading(b), /^Week/);
    assert.doesNotMatch(await dayText(b, friday), /Lunch/);
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    assert.doesNotMatch(await dayText(a, friday), /Lunch/, 'gone for Ann too');
  });

  await step('the other views and pages render at both sizes', async () => {
    await A.go(`page=QVCalendarDay&date=${arg(day(1))}`);
    assert.ok((await A.text('#day-grid')).includes(TITLE));
    await A.check('the day', 'QVCalendarDay');
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    await A.check('the week', 'CalendarWeek-own');
    await A.go(`page=QVCalendarMonth&date=${arg(monday)}`);
    await A.check('the month', 'QVCalendarMonth');
    await A.go(`page=CalendarWeek&date=${arg(monday)}`);
    await a.locator('#who-id').selectOption({ label: 'Team (group)' });
    await A.follow(a.getByRole('button', { name: 'Show' }));
    assert.equal(await a.locator('#group-week tbody tr').count(), 2);
    await A.check('the group\'s week', 'CalendarWeek-group');
    await A.go('page=QVCalendarSearch');
    await a.getByLabel('Words').fill('Standup');
    await fillDate(a, 'From', monday);
    await fillDate(a, 'To', day(27));
    await A.follow(a.getByRole('button', { name: 'Search', exact: true }));
    assert.equal(await a.locator('#results li').count(), 1, 'a series is found once');
    await A.check('the search', 'QVCalendarSearch');
    await A.go('page=QVCalendarPersonal');
    await A.check('the personal settings', 'QVCalendarPersonal');
  });

  for (const person of [A, B]) {
    const body = await person.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), 'the title reached a page as markup');
  }
}

await runJourney('schedule', {
  prepare: ({ addUser, odbtool, dir }) => {
    const people = [addUser('ann', 'Ann'), addUser('bob', 'Bob')];
    odbtool('addgroup', dir, 'Team', 'ann', 'bob');
    return people;
  },
  journey: async ({ person, first, prepared: [ann, bob], files }) =>
    journey(await person(ann), await person(bob), ann, bob, first.adminPassword, files),
});
