// The file cabinet in a real browser: the administrator turns on locks and
// kept generations and keeps the trash seven days; Ann makes a folder whose
// name is markup, Ben follows it; Ann adds a 6 MB file, locks it and
// uploads a second content, Ben meets the lock and downloads the file, Ann
// downloads the kept generation and rolls back to it, deletes the file and
// restores it. Every page is checked at a desktop and at a phone size;
// any console error, script error, dialog or failed request fails the run
// (the error page is an answer).
//
// usage: node cabinet_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, runJourney, step } from './harness.mjs';

const FOLDER = 'Plans <b>&</b> "Q3"';
const FILE_NAME = 'Bericht-März-日本.bin';
const SUBJECT = '../../secret.txt <script>alert(1)</script>';
const SIX_MB = 6 * 1024 * 1024;

// Clicks a link or button that downloads, and answers the download's bytes
// and the name the browser offers.
async function download(person, locator, work, name) {
  const [got] = await Promise.all([person.page.waitForEvent('download'), locator.click()]);
  const path = join(work, name);
  await got.saveAs(path);
  return { bytes: readFileSync(path), offered: got.suggestedFilename() };
}

async function journey(A, N, B, adminPassword, work) {
  const p = A.page;
  const q = N.page;
  const r = B.page;
  const first = randomBytes(SIX_MB);
  const second = randomBytes(SIX_MB);
  mkdirSync(join(work, 'v1'));
  mkdirSync(join(work, 'v2'));
  writeFileSync(join(work, 'v1', FILE_NAME), first);
  writeFileSync(join(work, 'v2', FILE_NAME), second);
  let fileUrl = '';

  await step('the administrator turns on locks and generations and keeps the trash 7 days', async () => {
    await A.signIn();
    await A.follow(p.getByRole('link', { name: 'Administration' }));
    await p.getByLabel('Administrator password').fill(adminPassword);
    await A.follow(p.getByRole('button', { name: 'Continue' }));
    await A.go('page=SystemAdmin');
    await A.follow(p.getByRole('link', { name: 'File cabinet settings' }));
    assert.equal(await heading(p), 'File cabinet settings');
    await p.getByLabel('Files must be locked').check();
    await p.getByLabel('Keep older generations').check();
    await p.getByLabel('Days a deleted file stays in the trash').fill('7');
    await A.follow(p.getByRole('button', { name: 'Save' }));
    assert.ok(await p.getByLabel('Files must be locked').isChecked());
    assert.ok(await p.getByLabel('Keep older generations').isChecked());
    assert.equal(await p.getByLabel('Days a deleted file stays in the trash').inputValue(), '7');
    await A.check('QVCabinetSettings', 'QVCabinetSettings');
  });

  await step('Ann makes the folder from FileIndex; its name shows literally', async () => {
    await N.signIn();
    await N.follow(q.getByRole('navigation', { name: 'Modules' }).getByRole('link', { name: 'Files' }));
    assert.equal(await heading(q), 'File cabinet');
    await q.getByLabel('Name of a new folder').fill(FOLDER);
    await q.getByLabel('Description').fill('Plans for the third quarter');
    await N.follow(q.getByRole('button', { name: 'Add the folder' }));
    assert.equal(await heading(q), FOLDER);
    assert.equal(await N.text('nav.crumbs'), `File cabinet > ${FOLDER}`);
    await N.check('a folder without files');
    await N.follow(q.getByRole('navigation', { name: 'File cabinet' }).getByRole('link', { name: 'Folders' }));
    assert.equal(await q.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }).count(), 1);
  });

  await step('Ben follows the folder', async () => {
    await B.signIn();
    await B.go('page=FileIndex');
    await B.follow(r.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    assert.equal(await heading(r), FOLDER);
    await B.follow(r.getByRole('button', { name: 'Tell me of new files' }));
    assert.match(await B.text(), /You are told of new and changed files here/);
  });

  await step('Ann adds the 6 MB file keeping one generation; the list shows the subject as text', async () => {
    await N.go('page=FileIndex');
    await N.check('FileIndex', 'FileIndex');
    await N.follow(q.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    await N.follow(q.getByRole('link', { name: 'Add a file' }));
    assert.equal(await heading(q), 'Add a file');
    await q.getByLabel('File', { exact: true }).setInputFiles(join(work, 'v1', FILE_NAME));
    await q.getByLabel('Subject').fill(SUBJECT);
    await q.getByLabel('Generations to keep').fill('1');
    await N.check('the add form', 'QVCabinetAdd');
    await N.follow(q.getByRole('button', { name: 'Add the file' }));
    assert.equal(await N.text('#file-subject'), SUBJECT);
    fileUrl = q.url();
    await N.follow(q.locator('nav.crumbs a').last());
    const cells = (await q.locator('table.list tbody tr').first().locator('td').allTextContents())
      .map((t) => t.trim());
    assert.equal(cells[0], SUBJECT);
    assert.equal(cells[1], FILE_NAME);
    assert.equal(cells[2], '6144 KB');
    await N.check('a folder\'s files', 'QVCabinetFolder');
  });

  await step('Ann locks the file and uploads a second content with a log text', async () => {
    await N.page.goto(fileUrl);
    await N.follow(q.getByRole('button', { name: 'Lock', exact: true }));
    assert.equal(await N.text('#lock-holder'), N.who.name);
    await N.follow(q.getByRole('link', { name: 'Upload a new content' }));
    await q.getByLabel('File', { exact: true }).setInputFiles(join(work, 'v2', FILE_NAME));
    await q.getByLabel('What changed').fill('Second draft');
    await N.check('the upload form', 'QVCabinetUpload');
    // While the file is on its way the form shows a progress bar and its
    // buttons are disabled: seen with the submission held back by a
    // listener of the test's own, then the form is sent for real.
    await q.evaluate(() => document.addEventListener('submit', (e) => e.preventDefault(), { once: true }));
    await q.getByRole('button', { name: 'Upload', exact: true }).click();
    const sending = await q.waitForFunction(() => {
      const bar = document.querySelector('.upload-progress progress');
      const sent = [...document.querySelectorAll('form button[type="submit"]')]
        .find((b) => b.textContent.trim() === 'Upload');
      return bar && bar.getBoundingClientRect().width > 0 && sent && sent.disabled &&
        document.querySelector('.upload-progress').textContent;
    }, null, { polling: 20, timeout: 2000 });
    assert.match(await sending.jsonValue(), /Sending the files/);
    await q.reload();
    await q.getByLabel('File', { exact: true }).setInputFiles(join(work, 'v2', FILE_NAME));
    await q.getByLabel('What changed').fill('Second draft');
    await N.follow(q.getByRole('button', { name: 'Upload', exact: true }));
    const log = q.locator('#log tbody tr');
    assert.equal(await log.count(), 2);
    assert.match((await log.first().textContent()).replace(/\s+/g, ' '), /new content.*Second draft/);
    assert.equal(await q.locator('#kept li').count(), 1);
    assert.equal(await q.locator('#lock-holder').count(), 0, 'the upload released the lock');
    await N.check('the file page', 'QVCabinetFile');
    await N.follow(q.getByRole('button', { name: 'Lock', exact: true }));
    assert.equal(await N.text('#lock-holder'), N.who.name);
  });

  await step('Ben sees the file among his new files and meets the lock', async () => {
    await B.follow(r.getByRole('navigation', { name: 'File cabinet' }).getByRole('link', { name: 'New files' }));
    const rows = r.locator('#news tbody tr');
    assert.equal(await rows.count(), 1);
    assert.match(await rows.first().textContent(), /new/);
    await B.check('the new files', 'QVCabinetNews');
    await B.follow(rows.first().getByRole('link', { name: SUBJECT }));
    assert.equal(await B.text('#lock-holder'), N.who.name);
    // Only the holder of the lock gets the upload form: Ben learns of the
    // lock before choosing a file, not after sending it.
    await B.follow(r.getByRole('link', { name: 'Upload a new content' }));
    assert.match(await B.text('main'), /Only the holder of the lock uploads/);
    assert.match(await B.text('#upload-lock'), new RegExp(N.who.name));
    assert.equal(await r.locator('input[type=file]').count(), 0);
    await B.check('the upload page of a locked file', 'QVCabinetUpload-locked');
    await B.follow(r.getByRole('link', { name: 'Back to the file' }));
    await B.follow(r.getByRole('button', { name: 'Move to the trash' }));
    assert.match(await B.text('[role=alert]'), /The file is locked\./);
    assert.match(await B.text('dl.facts'), /14902/);
    await B.check('the locked-file message', 'QVError-Cabinet');
    await r.goto(fileUrl);
    const got = await download(B, r.locator('#file-link a'), work, 'ben.bin');
    assert.ok(got.bytes.equals(second), 'Ben\'s download is not the second content');
    assert.equal(got.offered, FILE_NAME);
  });

  await step('Ann downloads the kept generation and rolls back to it', async () => {
    await N.page.goto(fileUrl);
    const kept = await download(N, q.locator('#kept a').first(), work, 'kept.bin');
    assert.ok(kept.bytes.equals(first), 'the kept generation is not the first content');
    await N.follow(q.locator('#kept').getByRole('button', { name: /^Roll back to/ }));
    assert.match((await q.locator('#log tbody tr').first().textContent()), /rolled back/);
    const now = await download(N, q.locator('#file-link a'), work, 'now.bin');
    assert.ok(now.bytes.equals(first), 'after the rollback the file is not the first content');
  });

  await step('Ann deletes the file: the folder and Ben\'s news drop it, the trash lists it', async () => {
    await q.getByLabel('Why it goes').fill('Superseded');
    await N.follow(q.getByRole('button', { name: 'Move to the trash' }));
    assert.equal(await heading(q), FOLDER);
    assert.match(await N.text(), /No files in this folder/);
    await B.go('page=QVCabinetNews');
    assert.equal(await r.locator('#news tbody tr').count(), 0);
    await N.follow(q.getByRole('navigation', { name: 'File cabinet' }).getByRole('link', { name: 'Trash' }));
    const rows = q.locator('#trash tbody tr');
    assert.equal(await rows.count(), 1);
    assert.match((await rows.first().textContent()).replace(/\s+/g, ' '), /Superseded/);
    assert.equal(await N.text('dl.facts dd'), '7');
    await N.check('the trash', 'QVCabinetTrash');
  });

  await step('Ann restores it into the folder; it is listed again and back in Ben\'s news', async () => {
    const rows = q.locator('#trash tbody tr');
    assert.equal(await rows.first().getByLabel('Into the folder').locator('option:checked').textContent(),
      `\u00a0${FOLDER}`);
    await N.follow(rows.first().getByRole('button', { name: 'Restore' }));
    assert.equal(await N.text('#file-subject'), SUBJECT);
    await N.follow(q.locator('nav.crumbs a').last());
    assert.equal(await q.locator('table.list tbody tr').count(), 1);
    await B.go('page=QVCabinetNews');
    assert.equal(await r.locator('#news tbody tr').count(), 1);
    await N.go('page=QVCabinetTrash');
    assert.match(await N.text(), /The trash is empty/);
  });

  await step('the access editor of the folder', async () => {
    await N.go('page=FileIndex');
    await N.follow(q.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    await N.follow(q.getByRole('link', { name: 'Access', exact: true }));
    assert.equal(await heading(q), `Access to the folder: ${FOLDER}`);
    assert.equal(await q.getByLabel('Everybody').inputValue(), '100');
    await N.check('the access editor', 'QVCabinetAccess');
  });

  await step('Ben opens a stored page from the cabinet: it comes as a file, with or without ct', async () => {
    writeFileSync(join(work, 'page.html'), '<script>alert("stored")</script><p>stored page</p>');
    await N.go('page=FileIndex');
    await N.follow(q.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    await N.follow(q.getByRole('link', { name: 'Add a file' }));
    await q.getByLabel('File', { exact: true }).setInputFiles(join(work, 'page.html'));
    await q.getByLabel('Subject').fill('A stored page');
    await N.follow(q.getByRole('button', { name: 'Add the file' }));
    await r.goto(q.url());
    const href = await r.locator('#file-link a').getAttribute('href');
    for (const link of [href, href.replace('&ct=1', '')]) {
      const [got] = await Promise.all([
        r.waitForEvent('download'),
        r.goto(new URL(link, r.url()).href).catch(() => {}),
      ]);
      assert.equal(got.suggestedFilename(), 'page.html');
    }
    await r.goto(q.url());
    assert.equal(await B.text('#file-subject'), 'A stored page');
    // A picture is shown as itself, under the policy of stored content.
    writeFileSync(join(work, 'dot.png'), Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC', 'base64'));
    await N.go('page=FileIndex');
    await N.follow(q.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    await N.follow(q.getByRole('link', { name: 'Add a file' }));
    await q.getByLabel('File', { exact: true }).setInputFiles(join(work, 'dot.png'));
    await q.getByLabel('Subject').fill('A picture');
    await N.follow(q.getByRole('button', { name: 'Add the file' }));
    await r.goto(q.url());
    const picture = await r.locator('#file-link a').getAttribute('href');
    const shown = await r.goto(new URL(picture.replace('&ct=1', ''), r.url()).href);
    assert.equal(shown.headers()['content-type'], 'image/png');
    assert.match(shown.headers()['content-security-policy'], /^sandbox/);
  });

  await step('Ben posts on the folder\'s board; Ann finds it there and among the latest messages', async () => {
    await B.go('page=FileIndex');
    await B.follow(r.locator('ul.tree').first().getByRole('link', { name: FOLDER, exact: true }));
    await B.follow(r.getByRole('link', { name: 'The folder\'s board' }));
    assert.equal(await heading(r), `Board of the folder ${FOLDER}`);
    await r.locator('#post-subject').fill('Q3 review');
    await r.getByLabel('Text', { exact: true }).fill('Tuesday at ten, room 2');
    await B.follow(r.getByRole('button', { name: 'Post', exact: true }));
    assert.equal(await B.text('#message-subject'), 'Q3 review');
    assert.match(await B.text('nav.crumbs'), new RegExp(`Board of the folder ${FOLDER.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
    await N.go('page=MessageIndex');
    assert.match(await N.text('#latest'), /Q3 review/);
    await N.follow(q.locator('#latest').getByRole('link', { name: 'Q3 review' }));
    await N.follow(q.locator('nav.crumbs a').last());
    assert.equal(await q.locator('#board-messages').getByRole('link', { name: 'Q3 review' }).count(), 1);
    await N.check('a folder\'s board', 'QVMessageBoard-folder');
  });

  for (const person of [A, N, B]) {
    const body = await person.page.locator('body').innerHTML();
    assert.ok(!body.includes('<script>alert'), 'the subject reached a page as markup');
  }
}

await runJourney('cabinet', {
  prepare: ({ addUser }) => [addUser('ann', 'Ann'), addUser('ben', 'Ben')],
  journey: async ({ person, first, prepared: [ann, ben], files }) =>
    journey(await person(first), await person(ann), await person(ben), first.adminPassword, files),
});
