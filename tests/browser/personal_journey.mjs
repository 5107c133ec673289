// Personal settings in a real browser: the administrator adds an entry
// with a picture to the office's start menu; Ann, added with odbtool,
// sees it on her portal, changes her password and signs in with it, makes
// a group of her own as her primary group, adds a link of her own and
// hides the office links, puts a separator, a link and a captioned module
// in her header menu and resets it, and last sets Tokyo, Japanese, UTF-8
// and 24 hours. Every page is checked at a desktop and at a phone size; any
// console error, script error or failed request fails the run.
//
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, signIn, PNG_2X2, runJourney, step } from './harness.mjs';
async function journey(A, N, adminPassword, work) {
  const p = A.page;
  const q = N.page;
  const menu = () => q.getByRole('navigation', { name: 'Modules' });

  await step('the administrator adds an office link and a start menu entry with a picture', async () => {
    await A.signIn();
    await A.follow(p.getByRole('link', { name: 'Administration' }));
    await p.getByLabel('Administrator password').fill(adminPassword);
    await A.follow(p.getByRole('button', { name: 'Continue' }));
    await A.go('page=SystemLinks');
    await p.getByLabel('Name', { exact: true }).fill('Office wiki');
    await p.getByLabel('Address', { exact: true }).fill('https://wiki.example/');
    await A.follow(p.getByRole('button', { name: 'Add', exact: true }));
    await A.go('page=SystemAdmin');
    await A.follow(p.getByRole('main').getByRole('link', { name: 'Start menu' }));
    assert.equal(await heading(p), 'Start menu');
    const picture = join(work, 'intranet.png');
    writeFileSync(picture, PNG_2X2);
    const form = p.locator('form', { has: p.getByLabel('Picture (PNG, GIF or JPEG)') });
    await form.getByLabel('Name of the link').fill('Intranet');
    await form.getByLabel('Address of the link').fill('https://intra.example/');
    await form.getByLabel('Picture (PNG, GIF or JPEG)').setInputFiles(picture);
    await A.follow(form.getByRole('button', { name: 'Add the link' }));
    assert.match(await A.text(), /Intranet/);
    await A.check('SystemStartMenu', 'SystemStartMenu');
  });

  await step('Ann sees the entry with its picture on her portal', async () => {
    await N.signIn();
    const start = q.getByRole('region', { name: 'Start menu' });
    const image = start.getByRole('link', { name: 'Intranet' }).locator('img');
    await image.waitFor();
    assert.ok(await image.evaluate((e) => e.complete && e.naturalWidth > 0), 'the picture did not load');
    assert.match(await N.text(), /Office wiki/);
    await N.check('QVIndex');
  });

  await step('Ann changes her password and signs in with it', async () => {
    await N.follow(q.getByRole('link', { name: 'Personal settings' }));
    assert.equal(await heading(q), 'Profile');
    await N.follow(q.getByRole('navigation', { name: 'Personal settings' }).getByRole('link', { name: 'Password' }));
    const fresh = `${N.who.password}-new`;
    await q.getByLabel('Current password').fill(N.who.password);
    await q.getByLabel('New password', { exact: true }).fill(fresh);
    await q.getByLabel('The new password again').fill(fresh);
    await N.follow(q.getByRole('button', { name: 'Change the password' }));
    assert.match(await N.text(), /Your password has been changed/);
    await N.check('QVPersonalPassword', 'QVPersonalPassword');
    await N.follow(q.getByRole('link', { name: 'Portal' }));
    await N.follow(q.getByRole('button', { name: 'Sign out' }));
    await signIn(q, N.who.account, N.who.password);
    assert.match(await N.text(), /10101/);
    assert.match(await N.text(), /The account or the password is not correct/);
    N.who.password = fresh;
    await N.go('');
    await signIn(q, N.who.account, N.who.password);
    assert.equal(await heading(q), `Welcome, ${N.who.name}`);
  });

  await step('Ann makes the group Team with user1 as her primary group', async () => {
    await N.go('page=QVPersonalGroups');
    const form = q.locator('form', { has: q.getByRole('button', { name: 'Add the group' }) });
    await form.getByLabel('Name', { exact: true }).fill('Team');
    await form.getByRole('checkbox', { name: A.who.name }).check();
    await form.getByLabel('Make it my primary group').check();
    await N.follow(form.getByRole('button', { name: 'Add the group' }));
    const team = q.getByRole('region', { name: /Team/ });
    assert.match(await team.textContent(), /primary group/);
    assert.match(await team.textContent(), new RegExp(A.who.name));
    await N.check('QVPersonalGroups', 'QVPersonalGroups');
    await N.go('page=QVPersonal');
    const chosen = await q.getByLabel('Primary group').evaluate((s) => s.options[s.selectedIndex].text);
    assert.equal(chosen, 'Team');
  });

  await step('Ann adds the link <b>Docs</b> and hides the office links', async () => {
    await N.go('page=QVPersonalLinks');
    const form = q.locator('form', { has: q.getByRole('button', { name: 'Add', exact: true }) });
    await form.getByLabel('Name', { exact: true }).fill('<b>Docs</b>');
    await form.getByLabel('Address', { exact: true }).fill('https://docs.example/');
    await N.follow(form.getByRole('button', { name: 'Add', exact: true }));
    await q.getByLabel('Show the office links on my portal').uncheck();
    await N.follow(q.locator('form', { has: q.getByLabel('Show the office links on my portal') })
      .getByRole('button', { name: 'Save' }));
    assert.ok(!(await q.getByLabel('Show the office links on my portal').isChecked()));
    await N.check('QVPersonalLinks', 'QVPersonalLinks');
    await N.go('');
    const link = q.getByRole('link', { name: '<b>Docs</b>' });
    assert.equal(await link.count(), 1, 'the link is not shown literally');
    assert.equal(await q.locator('main b').count(), 0);
    assert.ok(!(await N.text()).includes('Office wiki'), 'the office links are still shown');
  });

  await step('Ann adds a separator, a link and "Cal" to her header menu, then resets it', async () => {
    await N.go('page=QVPersonalMenus');
    await N.follow(q.getByRole('button', { name: 'Add a separator' }));
    const linkForm = q.locator('form', { has: q.getByLabel('Name of the link') }).first();
    await linkForm.getByLabel('Name of the link').fill('Help');
    await linkForm.getByLabel('Address of the link').fill('https://help.example/');
    await N.follow(linkForm.getByRole('button', { name: 'Add the link' }));
    const moduleForm = q.locator('form', { has: q.locator('#hm-module') });
    await moduleForm.getByLabel('Module').selectOption('CalendarWeek');
    await moduleForm.getByLabel('Caption').fill('Cal');
    await N.follow(moduleForm.getByRole('button', { name: 'Add the module' }));
    await N.check('QVPersonalMenus', 'QVPersonalMenus');
    await N.go('');
    const items = await menu().locator('li').evaluateAll((list) => list.map((li) =>
      (li.getAttribute('role') === 'separator' ? '|' : li.textContent.trim())));
    assert.equal(items.length, 13, `the menu: ${items}`);
    assert.deepEqual(items.slice(10), ['|', 'Help', 'Cal']);
    assert.equal(items[9], 'Workflow');
    await N.go('page=QVPersonalMenus');
    await N.follow(q.getByRole('button', { name: 'Reset the header menu' }));
    await N.go('');
    assert.equal(await menu().locator('li').count(), 10);
    assert.equal(await menu().getByRole('link', { name: 'Cal' }).count(), 0);
  });

  await step('Ann adds two links to her start menu, then empties it', async () => {
    await N.go('page=QVPersonalMenus');
    const start = q.locator('section[aria-labelledby=start-title]');
    for (const name of ['Wiki', 'Tickets']) {
      const form = start.locator('form', { has: q.locator('#sm-name') });
      await form.getByLabel('Name of the link').fill(name);
      await form.getByLabel('Address of the link').fill(`https://${name.toLowerCase()}.example/`);
      await N.follow(form.getByRole('button', { name: 'Add the link' }));
    }
    await N.go('');
    assert.equal(await q.getByRole('link', { name: 'Tickets' }).count(), 1);
    await N.go('page=QVPersonalMenus');
    await N.follow(q.getByRole('button', { name: 'Empty my start menu' }));
    assert.match(await N.text('section[aria-labelledby=start-title]'), /Your start menu has no entries yet/);
    await N.go('');
    assert.equal(await q.getByRole('link', { name: 'Wiki' }).count(), 0);
    assert.equal(await q.getByRole('link', { name: 'Tickets' }).count(), 0);
  });

  await step('Ann sets Tokyo, Japanese, UTF-8 and 24 hours', async () => {
    await N.go('page=QVPersonal');
    await q.getByLabel('Time zone').selectOption('JST-9');
    await q.getByLabel('Language and formats').selectOption('ja_JP.UTF-8');
    await q.getByLabel('Character encoding of files and mail').selectOption('UTF-8');
    await q.getByLabel('Clock').selectOption('24');
    await N.follow(q.getByRole('button', { name: 'Save' }));
    const now = (await q.locator('#now').textContent()).replace(/\s+/g, ' ');
    assert.match(now, /年/, now);
    const hours = [0, 1].map((m) => {
      const t = new Date(Date.now() - m * 60000 + 9 * 3600000);
      return String(t.getUTCHours()).padStart(2, '0');
    });
    assert.ok(hours.some((h) => now.includes(` ${h}時`)), `not Tokyo's hour: ${now}`);
    assert.equal(await heading(q), 'プロフィール');
    assert.equal(await q.locator('#me-zone').inputValue(), 'JST-9');
    await N.check('QVPersonal', 'QVPersonal');
  });
}

await runJourney('personal', {
  prepare: ({ addUser }) => addUser('ann', 'Ann'),
  journey: async ({ person, first, prepared: ann, files }) =>
    journey(await person(first), await person(ann), first.adminPassword, files),
});
