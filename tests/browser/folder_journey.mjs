// Personal folders, message boards, private messages and the to-do list in
// a real browser. Ann ("Ann Sender"), Ben and Cay are users; Ann and Ben
// form the group Sales. Ben files messages from Ann into a folder of their
// own and notes a to-do; Ann posts on the Sales board with a text file and
// sends Ben a private message, both with a subject that is markup; Ben's
// portal lists both until he has read them, his follow-up brings the
// private message back onto Ann's portal, Cay is refused the private
// message, Ben's folder search finds it and he finishes his to-do. Every
// page is checked at a desktop and a phone size; a console error, script
// error, dialog or failed request fails the run (the error page is an
// answer).
//
// usage: node folder_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, runJourney, step } from './harness.mjs';

const SUBJECT = '<script>alert(1)</script> & "q"';
const FILE_NAME = 'notes.txt';
const FILE_TEXT = 'Line one\nZeile zwei: \u00e4\u00f6\u00fc\n\u65e5\u672c\u8a9e\n';

// The date of tomorrow as the three fields of a form.
function tomorrow() {
  const d = new Date(Date.now() + 86400000);
  return { year: String(d.getFullYear()), month: String(d.getMonth() + 1), day: String(d.getDate()) };
}

async function download(person, locator, work, name) {
  const [got] = await Promise.all([person.page.waitForEvent('download'), locator.click()]);
  const path = join(work, name);
  await got.saveAs(path);
  return readFileSync(path);
}

async function journey(A, B, C, work) {
  const a = A.page;
  const b = B.page;
  const c = C.page;
  writeFileSync(join(work, FILE_NAME), FILE_TEXT);
  writeFileSync(join(work, 'page.html'), '<script>alert("stored")</script><p>stored page</p>');
  let privateUrl = '';

  await step('Ben files messages from Ann into a new folder "From Ann"', async () => {
    await B.signIn();
    await B.follow(b.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'Folders' }));
    assert.equal(await heading(b), 'Personal folders');
    await B.follow(b.getByRole('navigation', { name: 'Personal folders' }).getByRole('link', { name: 'Filters' }));
    assert.equal(await heading(b), 'Filters');
    await b.getByLabel('Name of the filter').fill('From Ann');
    await b.getByLabel('Mail', { exact: true }).uncheck();
    await b.getByLabel('Messages', { exact: true }).check();
    await b.getByLabel('Sender contains').fill('Ann');
    await b.getByLabel('Files into').selectOption('0');
    await B.follow(b.getByRole('button', { name: 'Add the filter' }));
    const row = b.locator('#filters tbody tr').first();
    assert.match(await row.textContent(), /Sender contains \u201cAnn\u201d/);
    assert.equal((await row.locator('td').nth(2).textContent()).trim(), 'From Ann');
    await B.check('the filters', 'QVMyFolderFilter');
  });

  await step('Ben notes "Call Ann" due tomorrow', async () => {
    await B.go('page=QVIndex');
    await B.follow(b.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'To-do' }));
    assert.equal(await heading(b), 'To-do');
    await B.follow(b.getByRole('link', { name: 'New item' }).first());
    const due = tomorrow();
    await b.getByLabel('Name', { exact: true }).fill('Call Ann');
    await b.getByLabel('Category', { exact: true }).fill('Phone');
    await b.getByLabel('Year').fill(due.year);
    await b.getByLabel('Month').fill(due.month);
    await b.getByLabel('Day').fill(due.day);
    await b.getByLabel('Priority (higher first)').fill('2');
    await B.check('the new item', 'QVToDoItem');
    await B.follow(b.getByRole('button', { name: 'Add the item' }));
    const cells = (await b.locator('#todo tbody tr').first().locator('td').allTextContents()).map((t) => t.trim());
    assert.equal(cells[1], 'Call Ann');
    assert.equal(cells[3], `${due.year}/${due.month}/${due.day}`);
    await B.check('the open items', 'ToDoIndex');
    await B.follow(b.getByRole('link', { name: 'Categories' }));
    await b.getByLabel('Categories, one a line').fill('Phone\nVisits\n');
    await B.follow(b.getByRole('button', { name: 'Save the categories' }));
    assert.equal(await b.getByLabel('Categories, one a line').inputValue(), 'Phone\nVisits\n');
    await B.check('the categories', 'QVToDoCategories');
  });

  await step('Ann posts on the Sales board with a text file', async () => {
    await A.signIn();
    await A.follow(a.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'Messages' }));
    assert.equal(await heading(a), 'Message boards');
    await A.check('the boards', 'MessageIndex');
    await A.follow(a.locator('#boards').getByRole('link', { name: 'Sales' }));
    assert.equal(await heading(a), 'Sales');
    await a.getByLabel('Subject', { exact: true }).fill(SUBJECT);
    await a.getByLabel('Text', { exact: true }).fill('The figures of the week.');
    await a.getByLabel('File', { exact: true }).setInputFiles(join(work, FILE_NAME));
    await A.follow(a.getByRole('button', { name: 'Post', exact: true }));
    assert.equal(await A.text('#message-subject'), SUBJECT);
    await A.follow(a.locator('nav.crumbs a').last());
    assert.equal((await a.locator('#board-messages tbody tr td').first().locator('a').textContent()).trim(), SUBJECT);
    await A.check('a board', 'QVMessageBoard');
  });

  await step('Ann sends Ben a private message with the same subject', async () => {
    await A.follow(a.getByRole('link', { name: 'Write a private message' }).first());
    assert.equal(await heading(a), 'Write a private message');
    await a.locator('#receivers').getByLabel(B.who.name, { exact: true }).check();
    await a.getByLabel('Subject', { exact: true }).fill(SUBJECT);
    await a.getByLabel('Text', { exact: true }).fill('Please call me back.');
    await a.getByLabel('File', { exact: true }).setInputFiles(join(work, 'page.html'));
    await A.check('the compose page', 'QVMessageCompose');
    await A.follow(a.getByRole('button', { name: 'Send', exact: true }));
    assert.equal(await A.text('#message-subject'), SUBJECT);
    assert.equal((await A.text('#receivers')).trim(), B.who.name);
    privateUrl = a.url();
  });

  await step('Ben\'s portal lists both', async () => {
    await B.go('page=QVIndex');
    assert.equal(await b.locator('#new-private').getByRole('link', { name: SUBJECT, exact: true }).count(), 1);
    assert.equal(await b.locator('#new-boards').getByRole('link', { name: SUBJECT, exact: true }).count(), 1);
    await B.check('the portal with its lists', 'QVIndex');
  });

  await step('Ben opens the private message, filed in "From Ann", and follows it up', async () => {
    await B.follow(b.locator('#new-private').getByRole('link', { name: SUBJECT, exact: true }));
    assert.equal(await B.text('#message-subject'), SUBJECT);
    assert.match(await B.text('nav.crumbs'), /From Ann/);
    await B.check('a private message', 'QVMessagePrivate');
    // Its attached page comes as a file, with or without "ct" in the link.
    const href = await b.getByRole('link', { name: 'page.html' }).getAttribute('href');
    for (const link of [href, href.replace('&ct=1', '')]) {
      const [got] = await Promise.all([
        b.waitForEvent('download'),
        b.goto(new URL(link, b.url()).href).catch(() => {}),
      ]);
      assert.equal(got.suggestedFilename(), 'page.html');
    }
    await B.go('page=MyFolderIndex');
    const folder = b.locator('#folder-tree li', { hasText: 'From Ann' });
    assert.equal(await folder.locator('.count').count(), 0, 'the folder still counts the message unread');
    await B.check('the folders', 'MyFolderIndex');
    await B.follow(folder.getByRole('link', { name: 'From Ann' }));
    assert.equal((await b.locator('#elements tbody tr td').nth(1).textContent()).trim(), SUBJECT);
    await B.check('a folder', 'QVMyFolder');
    await b.goto(privateUrl);
    await b.getByLabel('Text', { exact: true }).fill('I will call you tomorrow.');
    await B.follow(b.getByRole('button', { name: 'Send the follow-up' }));
    assert.match(await B.text('section[aria-labelledby="follows-title"]'), /I will call you tomorrow\./);
    await B.go('page=QVIndex');
    assert.equal(await b.locator('#new-private').getByRole('link', { name: SUBJECT, exact: true }).count(), 0);
  });

  await step('Ann\'s portal lists the message again for Ben\'s follow-up', async () => {
    await A.go('page=QVIndex');
    assert.equal(await a.locator('#new-private').getByRole('link', { name: SUBJECT, exact: true }).count(), 1);
  });

  await step('Ben opens the board post and downloads its file byte for byte', async () => {
    await B.follow(b.locator('#new-boards').getByRole('link', { name: SUBJECT, exact: true }));
    assert.equal(await B.text('#message-subject'), SUBJECT);
    await B.check('a board message', 'QVMessage');
    const bytes = await download(B, b.getByRole('link', { name: FILE_NAME }), work, 'got.txt');
    assert.ok(bytes.equals(Buffer.from(FILE_TEXT)), `the file came back changed: ${JSON.stringify(bytes.toString())}`);
    await B.go('page=QVIndex');
    assert.equal(await b.locator('#new-boards').getByRole('link', { name: SUBJECT, exact: true }).count(), 0);
  });

  await step('Cay is refused the private message', async () => {
    await C.signIn();
    await c.goto(privateUrl);
    assert.equal(await heading(c), 'Your request could not be carried out');
    assert.match(await C.text(), /only to its sender and receivers/);
    await C.check('the error page', 'QVError');
  });

  await step('Ben writes a memo and his folder search finds the message', async () => {
    await B.go('page=MyFolderIndex');
    await B.follow(b.getByRole('link', { name: 'Write a memo' }));
    await b.getByLabel('Subject', { exact: true }).fill('Ideas & "notes"');
    await b.getByLabel('Text', { exact: true }).fill('Ask Ann about <b>prices</b>.');
    await B.follow(b.getByRole('button', { name: 'Save the memo' }));
    assert.equal(await B.text('#memo-subject'), 'Ideas & "notes"');
    assert.equal((await B.text('#memo-text')).trim(), 'Ask Ann about <b>prices</b>.');
    await B.check('a memo', 'QVMyFolderMemo');
    await B.follow(b.getByRole('navigation', { name: 'Personal folders' }).getByRole('link', { name: 'Search' }));
    await b.getByLabel('Words to find').fill('alert');
    await B.follow(b.getByRole('button', { name: 'Search', exact: true }));
    const hit = b.locator('#hits tbody tr').first();
    assert.equal((await hit.locator('td').first().textContent()).trim(), SUBJECT);
    assert.equal(await b.locator('#hits tbody tr').count(), 1);
    await B.check('the folder search', 'QVMyFolderSearch');
  });

  await step('Ben finishes "Call Ann", which moves to the history', async () => {
    await B.go('page=ToDoIndex');
    await b.getByLabel('Choose: Call Ann').check();
    await B.follow(b.getByRole('button', { name: 'Finish the chosen' }));
    assert.equal(await b.locator('#todo').count(), 0);
    await B.follow(b.getByRole('link', { name: 'Finished' }));
    const cells = (await b.locator('#history tbody tr').first().locator('td').allTextContents()).map((t) => t.trim());
    assert.equal(cells[2], 'Call Ann');
    assert.equal(await b.locator('#history tbody tr s').count(), 1, 'a finished item is struck through');
    await B.check('the history', 'QVToDoHistory');
  });

  for (const person of [A, B, C]) {
    const body = await person.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), 'the subject reached a page as markup');
  }
}

await runJourney('folder', {
  prepare: ({ addUser, odbtool, dir }) => {
    const people = [addUser('ann', 'Ann Sender'), addUser('ben', 'Ben'), addUser('cay', 'Cay')];
    odbtool('addgroup', dir, 'Sales', 'ann', 'ben');
    return people;
  },
  journey: async ({ person, prepared: [ann, ben, cay], files }) =>
    journey(await person(ann), await person(ben), await person(cay), files),
});
