// Device sync in a real browser. Ann is a user. She opens "Device sync"
// from the portal, syncs the schedule both ways one month back and three
// ahead, takes the to-do list down only, and syncs her addresses for the
// desktop control with the first e-mail field on Mail and the notes on
// Memo; the values come back when she opens the page again, and the
// settings line a device reads holds them. A device then uploads a card
// under a label that is markup, and the page of synced devices shows the
// label as text with its one pair. Both pages are checked at a desktop and
// a phone size; a console error, script error, dialog or failed request
// fails the run.
//
// usage: node sync_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import assert from 'node:assert/strict';
import { heading, runJourney, step } from './harness.mjs';

const LABEL = '<b>dev</b>';

async function journey(A) {
  const a = A.page;
  const save = () => A.follow(a.getByRole('button', { name: 'Save the settings' }));

  await step('Ann opens Device sync from the portal', async () => {
    await A.signIn();
    await A.follow(a.getByRole('link', { name: 'Device sync', exact: true }));
    assert.equal(await heading(a), 'Device sync');
  });

  await step('Ann sets the schedule, the to-do list and the desktop device type', async () => {
    await a.locator('#sync-sched').selectOption('Sync');
    await a.locator('#sync-from').fill('1');
    await a.locator('#sync-to').fill('3');
    await a.locator('#sync-todo').selectOption('Down');
    await a.locator('#sync-addr').selectOption('Sync');
    await a.getByLabel('Send every card again at the next sync').check();
    await a.locator('#sync-dtype').selectOption('QuorvaneOutlook');
    await save();
    assert.equal(await a.locator('#sync-dtype').inputValue(), 'QuorvaneOutlook');
  });

  await step('Ann maps the first e-mail field to Mail and the notes to Memo', async () => {
    await a.getByLabel('E-mail', { exact: true }).selectOption('-10');
    await a.getByLabel('Notes', { exact: true }).selectOption('-11');
    await save();
    assert.equal(await a.locator('#sync-sched').inputValue(), 'Sync');
    assert.equal(await a.locator('#sync-from').inputValue(), '1');
    assert.equal(await a.locator('#sync-to').inputValue(), '3');
    assert.equal(await a.locator('#sync-todo').inputValue(), 'Down');
    assert.equal(await a.locator('#sync-addr').inputValue(), 'Sync');
    assert.ok(await a.getByLabel('Send every card again at the next sync').isChecked());
    assert.equal(await a.getByLabel('E-mail', { exact: true }).inputValue(), '-10');
    assert.equal(await a.getByLabel('Notes', { exact: true }).inputValue(), '-11');
    await A.check('the settings', 'settings');
  });

  await step('A device in the same session reads the settings line', async () => {
    const answer = await a.request.get(new URL(
      'qrv4.exe?page=SyncSetting&dtype=QuorvaneOutlook&max=38&csv=1', a.url()).href);
    assert.equal(answer.status(), 200);
    const lines = (await answer.text()).split(/\r?\n/);
    assert.ok(lines.includes('s,"Sync",1,3'), lines.join('\n'));
    const items = lines.find((l) => l.startsWith('a,')).split(',');
    assert.equal(items[6 + 15], '-10', 'Mail as item 15');
    assert.equal(items[6 + 38], '-11', 'Memo as item 38');
  });

  await step('A device posts one card under a label that is markup', async () => {
    const body = new URLSearchParams([
      ['page', 'SyncAddress'], ['label', LABEL], ['i', '0'], ['-1', 'Taro'], ['-2', 'Yamada'],
      ['s', '7'], ['i', '0'], ['rt', 'ts.-1'], ['csv', '1'], ['rw', '1']]).toString();
    const answer = await a.request.post(new URL('qrv4.exe', a.url()).href, {
      data: body, headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    const reply = (await answer.text()).trim().split(/\r?\n/);
    assert.equal(reply.length, 2, reply.join('\n'));
    assert.match(reply[1], /^7,\d+$/);
  });

  await step('The synced devices show the label as text with its one pair', async () => {
    await A.go('page=QVSyncSettings');
    await A.follow(a.getByRole('link', { name: 'Synced devices' }));
    assert.equal(await heading(a), 'Synced devices');
    const row = a.locator('#sync-relations tbody tr');
    assert.equal(await row.count(), 1);
    assert.equal((await row.locator('td').nth(0).textContent()).trim(), 'Address');
    assert.equal((await row.locator('td').nth(1).textContent()).trim(), LABEL);
    assert.equal((await row.locator('td').nth(3).textContent()).trim(), '1');
    await A.follow(row.getByRole('link', { name: LABEL }));
    assert.equal(await a.locator('#sync-pairs tbody tr').count(), 1);
    assert.equal(await a.locator('main b').count(), 0, 'the label reached the page as markup');
    await A.check('the synced devices', 'relations');
  });
}

await runJourney('device sync', {
  prepare: ({ addUser }) => [addUser('ann', 'Ann')],
  journey: async ({ person, prepared: [ann] }) => journey(await person(ann)),
});
