// Administration in a real browser: the first user enters administration
// with the set-up's password, sets the company name and a logo, adds an
// office link and imports two more (one refused), sets a maintenance
// window that a second user then meets, cancels it again, and narrows the
// access list so that the second user, who knows the password, is turned
// away. A group file in UTF-8 and a user file in Shift_JIS naming its
// group are imported, a group the office lacks being made. A news feed
// is posted and read, and a user's data is imported from a file; the
// support page sets the office's time zone. Every page is checked at a
// desktop and at a phone size; any console error, script error or failed
// request fails the run.
//
// usage: node admin_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { heading, signIn, PNG_2X2, Person, runJourney, step } from './harness.mjs';
const MESSAGE = 'Back <soon> & "later"';
async function journey(A, B, adminPassword, work) {
  const p = A.page;
  await step('user1 enters administration with the set-up password', async () => {
    await A.signIn();
    await A.follow(p.getByRole('link', { name: 'Administration' }));
    await p.getByLabel('Administrator password').fill(adminPassword);
    await A.follow(p.getByRole('button', { name: 'Continue' }));
    assert.equal(await heading(p), 'Administration');
    await A.check('SystemAdmin', 'SystemAdmin');
  });

  await step('the company name and a logo', async () => {
    await A.follow(p.getByRole('navigation', { name: 'Administration' }).getByRole('link', { name: 'Company' }));
    await p.getByLabel('Company name').fill('Acme <Works>');
    const logo = join(work, 'logo.png');
    writeFileSync(logo, PNG_2X2);
    await p.getByLabel('Logo (PNG, GIF or JPEG)').setInputFiles(logo);
    await A.follow(p.getByRole('button', { name: 'Save' }));
    assert.equal(await p.getByLabel('Company name').inputValue(), 'Acme <Works>');
    const image = p.getByRole('img', { name: 'Company logo' });
    await image.waitFor();
    assert.equal(await image.evaluate((e) => e.complete && e.naturalWidth), 2);
    await A.check('SystemCompany', 'SystemCompany');
  });

  await step('a link and a link import with a refused line', async () => {
    await A.go('page=SystemLinks');
    const add = p.locator('section', { has: p.getByRole('heading', { name: 'Add a link' }) });
    await add.getByLabel('Name', { exact: true }).fill('Intranet');
    await add.getByLabel('Address', { exact: true }).fill('http://intranet.example/');
    await A.follow(add.getByRole('button', { name: 'Add' }));
    const file = join(work, 'links.csv');
    writeFileSync(file, 'Name,URL,Memo\r\nWiki,https://wiki.example/,manuals\r\n,http://blank.example/,x\r\n');
    await p.getByLabel('File of comma-separated values: name, address, memo').setInputFiles(file);
    await p.getByLabel('The first line holds the column names').check();
    await A.follow(p.getByRole('button', { name: 'Import', exact: true }));
    const failed = await p.getByRole('table', { name: 'Lines that were not imported' })
      .locator('tbody td.num').allTextContents();
    assert.deepEqual(failed, ['3']);
    await A.check('SystemLinks after an import', 'SystemLinks');
    await A.go('page=QVIndex');
    const links = p.getByRole('region', { name: 'Office links' }).getByRole('link');
    assert.deepEqual((await links.allTextContents()).map((t) => t.trim()), ['Intranet', 'Wiki']);
    await A.check('the portal with office links', 'QVIndex');
  });

  await step('a maintenance window that the second user meets', async () => {
    await A.go('page=SystemMaintenanceTime');
    await p.getByRole('group', { name: 'From' }).getByLabel('Hour').fill('0');
    await p.getByRole('group', { name: 'From' }).getByLabel('Minute').fill('0');
    await p.getByRole('group', { name: 'Until' }).getByLabel('Hour').fill('23');
    await p.getByRole('group', { name: 'Until' }).getByLabel('Minute').fill('59');
    await p.getByLabel('Message to the users').fill(MESSAGE);
    await p.getByLabel('Time zone of the times').fill('UTC0');
    await A.follow(p.getByRole('button', { name: 'Set the window' }));
    assert.equal(await p.getByLabel('Message to the users').inputValue(), MESSAGE);
    await A.check('SystemMaintenanceTime', 'SystemMaintenanceTime');

    await B.go('');
    assert.equal(await heading(B.page), 'Maintenance');
    assert.ok((await B.text()).includes(MESSAGE), await B.text());
    await B.check('the maintenance notice', 'Maintenance');

    await A.go('page=SystemMaintenanceTime');
    await A.follow(p.getByRole('button', { name: 'Cancel the window' }));
    await B.signIn();
  });

  await step('groups and users', async () => {
    await A.go('page=SystemGroups');
    for (const name of ['Sales', 'Support']) {
      const add = p.locator('section', { has: p.getByRole('heading', { name: 'Add a group' }) });
      await add.getByLabel('Name', { exact: true }).fill(name);
      await A.follow(add.getByRole('button', { name: 'Add the group' }));
    }
    await A.check('SystemGroups', 'SystemGroups');
    for (const [name, account, group] of [['Dana Doe', 'dana', 'Sales'], ['Eli Park', 'eli', null]]) {
      await A.go('page=SystemUser');
      await p.getByLabel('Name', { exact: true }).fill(name);
      await p.getByLabel('Account', { exact: true }).fill(account);
      await p.getByLabel('Password', { exact: true }).fill(`pw-${account}-1`);
      await p.getByLabel('The password again').fill(`pw-${account}-1`);
      if (group) {
        await p.getByRole('group', { name: 'Groups' }).getByLabel(group).check();
        await p.getByLabel('Primary group').selectOption({ label: group });
      }
      if (account === 'dana') await A.check('SystemUser', 'SystemUser');
      await A.follow(p.getByRole('button', { name: 'Save' }));
      assert.equal(await heading(p), 'Users');
    }
    assert.match(await A.text(), /Dana Doe.*dana.*Sales/);
  });

  await step('a user import with a name of markup and a repeated account', async () => {
    await A.go('page=SystemUserImport');
    await A.check('SystemUserImport', 'SystemUserImport');
    const file = join(work, 'users.csv');
    writeFileSync(file, 'id,account,name,mail,url,tel,password,group\r\n' +
      ',mark,<img src=x onerror=alert(1)>,,,,pw-mark,\r\n,finn,Finn Imported,,,,pw-finn-1,Sales\r\n' +
      ',dana,Dana Again,,,,pw,\r\n');
    const users = p.locator('section', { has: p.getByRole('heading', { name: 'Users' }) });
    await users.getByLabel('File of users (comma-separated values)').setInputFiles(file);
    await users.getByLabel('The first line holds the column names').check();
    await A.follow(users.getByRole('button', { name: 'Import the users' }));
    const row = p.getByRole('table', { name: 'Lines that were not imported' }).locator('tbody tr');
    assert.deepEqual((await row.locator('td.num').allTextContents()), ['4', '14102']);
    assert.match(await A.text('#import-result'), /Records added or changed: 2/);
    await A.go('page=SystemUsers');
    assert.ok((await A.text()).includes('<img src=x onerror=alert(1)>'));
    assert.equal(await p.locator('main img').count(), 0);
    await A.check('SystemUsers', 'SystemUsers');
  });

  await step('a group file in UTF-8, then a user file in Shift_JIS naming it', async () => {
    await A.go('page=SystemUserImport');
    const groupFile = join(work, 'groups.csv');
    writeFileSync(groupFile, ',営業 ①,えいぎょう,,,,\r\n');
    const groups = p.locator('section', { has: p.getByRole('heading', { name: 'Groups' }) });
    await groups.getByLabel('File of groups (comma-separated values)').setInputFiles(groupFile);
    await A.follow(groups.getByRole('button', { name: 'Import the groups' }));
    assert.match(await A.text('#import-result'), /Records added or changed: 1/);
    // ",kato,加藤 ①,,,,pw1,営業 ①,営業 ①" and ",mori,森,,,,pw2,未知" in
    // Shift_JIS: the second names a group the office lacks, which is made.
    const userFile = join(work, 'users-sjis.csv');
    writeFileSync(userFile, Buffer.from('2c6b61746f2c89c193a12087402c2c2c2c7077312c89638bc62087402c89' +
      '638bc62087400d0a2c6d6f72692c90582c2c2c2c7077322c96a2926d0d0a', 'hex'));
    const users = p.locator('section', { has: p.getByRole('heading', { name: 'Users' }) });
    await users.getByLabel('File of users (comma-separated values)').setInputFiles(userFile);
    await users.getByLabel('Encoding of the file').selectOption('Shift_JIS');
    await A.follow(users.getByRole('button', { name: 'Import the users' }));
    assert.match(await A.text('#import-result'), /Records added or changed: 2/);
    await A.check('SystemUserImport after an import', 'SystemUserImport');
    await A.go('page=SystemUsers');
    const kato = p.locator('tr', { has: p.getByRole('link', { name: '加藤 ①' }) });
    assert.equal((await kato.locator('.status.ok').textContent()).trim(), '営業 ①');
    await A.go('page=SystemGroups');
    assert.ok((await A.text()).includes('未知'));
  });

  await step('Dana signs in and finds administration closed', async () => {
    const D = new Person(A.browser, A.base, { account: 'dana', password: 'pw-dana-1', name: 'Dana Doe' }, A.outputDir);
    await D.open();
    try {
      await D.signIn();
      for (const page of ['SystemAdmin', 'SystemCompany', 'SystemUsers', 'SystemUser', 'SystemGroups',
        'SystemUserImport', 'SystemAccess', 'SystemMaintenanceTime', 'SystemSupport', 'SystemLinks']) {
        await D.go(`page=${page}`);
        assert.equal(await D.page.getByLabel('Administrator password').count(), 1, page);
      }
      await D.page.request.post(`${A.base}/scripts/qrv4.exe`,
        { form: { page: 'SystemUser', rw: '1', Name: 'Mallory', Password: '', Retype: '' } });
      assert.deepEqual(D.problems, []);
    } finally {
      await D.close();
    }
    await A.go('page=SystemUsers');
    assert.ok(!(await A.text()).includes('Mallory'));
  });

  await step('the primary group of Dana becomes Support; an imported user goes', async () => {
    await A.go('page=SystemUsers');
    await A.follow(p.getByRole('link', { name: 'Dana Doe' }));
    await p.getByRole('group', { name: 'Groups' }).getByLabel('Support').check();
    await p.getByLabel('Primary group').selectOption({ label: 'Support' });
    await A.follow(p.getByRole('button', { name: 'Save' }));
    const dana = p.locator('tr', { has: p.getByRole('link', { name: 'Dana Doe' }) });
    assert.equal((await dana.locator('.status.ok').textContent()).trim(), 'Support');
    await A.go('page=SystemGroups');
    const support = p.locator('section', { has: p.getByRole('heading', { name: 'Support', exact: true }) });
    assert.match((await support.textContent()).replace(/\s+/g, ' '), /Dana Doe primary group/);
    await A.go('page=SystemUsers');
    await A.follow(p.getByRole('button', { name: 'Delete Finn Imported' }));
    assert.ok(!(await A.text()).includes('Finn Imported'));
    const F = new Person(A.browser, A.base, { account: 'finn', password: 'pw-finn-1', name: 'Finn Imported' }, A.outputDir);
    await F.open();
    try {
      await F.go('');
      await signIn(F.page, 'finn', 'pw-finn-1');
      assert.notEqual(await heading(F.page), 'Welcome, Finn Imported');
    } finally {
      await F.close();
    }
  });

  await step('a news feed posted from the page, which Dana follows', async () => {
    await A.go('page=SystemNewsDistribute');
    const landed = await p.evaluate(async () => {
      const feed = new URLSearchParams([
        ['page', 'SystemNewsDistribute'], ['Source', 'News'], ['Category', 'c1'], ['Name', 'Markets'],
        ['Span', '30'], ['Message', 'm1'], ['Subject', '<script>alert(1)</script>'],
        ['TimeStamp', 'ts.1900000000'], ['CategoryID', 'c1'], ['Message', 'm2'],
        ['Subject', 'Quarterly figures'], ['URL', 'javascript:alert(2)'],
        ['TimeStamp', 'ts.1900000100'], ['CategoryID', 'c1']]);
      const answer = await fetch('/scripts/qrv4.exe', { method: 'POST', body: feed });
      return answer.url;
    });
    assert.match(landed, /Outcome=Done/);
    await A.go('page=SystemNews');
    assert.match(await A.text(), /Markets\s*c1\s*30/);
    await A.check('SystemNews', 'SystemNews');

    const D = new Person(A.browser, A.base, { account: 'dana', password: 'pw-dana-1', name: 'Dana Doe' }, A.outputDir);
    await D.open();
    try {
      await D.signIn();
      await D.follow(D.page.getByRole('link', { name: 'Business news and calendar dates' }));
      await D.page.getByRole('group', { name: 'Business news' }).getByLabel('Markets').check();
      await D.follow(D.page.getByRole('button', { name: 'Save' }));
      const entries = D.page.getByRole('region', { name: 'Business news' }).getByRole('button');
      assert.deepEqual((await entries.allTextContents()).map((t) => t.trim()),
        ['Quarterly figures', '<script>alert(1)</script>']);
      await D.follow(entries.first());
      assert.equal(await D.page.locator('article h3').textContent(), 'Quarterly figures');
      assert.equal(await D.page.locator('main a[href^="javascript:"]').count(), 0);
      await D.check('QVNews', 'QVNews');
    } finally {
      await D.close();
    }
  });

  await step("Dana's data imported from a file", async () => {
    await A.go('page=SystemUserData');
    await A.check('SystemUserData', 'SystemUserData');
    const file = join(work, 'dana.csv');
    const importFor = async (user) => {
      writeFileSync(file, `Version,,5,0\r\nUser,${user}\r\n` +
        'PersonalHeaderMenu,System,CalendarWeek,Schedule,\r\nPersonalHeaderMenu,Separator,,,\r\n' +
        'PersonalHeaderMenu,Link,,Wiki,https://wiki.example/\r\n' +
        'PersonalLink,Handbook,https://handbook.example/,\r\nToDoCategory,Errands\r\n');
      await A.go('page=SystemUserData');
      await p.getByLabel('User', { exact: true }).selectOption({ label: 'Dana Doe (dana)' });
      await p.getByLabel('User data file').setInputFiles(file);
      await A.follow(p.getByRole('button', { name: 'Import' }));
    };
    await importFor('Eli Park');
    assert.match(await A.text(), /another user's data/);
    await importFor('Dana Doe');
    assert.match(await A.text(), /The user's data was imported/);
    assert.match(await A.text('#import-result'), /Records added or changed: 7/);
    assert.match(await A.text(), /Schedule \(CalendarWeek\).*separator.*Wiki/);

    const D = new Person(A.browser, A.base, { account: 'dana', password: 'pw-dana-1', name: 'Dana Doe' }, A.outputDir);
    await D.open();
    try {
      await D.signIn();
      const menu = D.page.getByRole('navigation', { name: 'Modules' });
      assert.deepEqual((await menu.getByRole('link').allTextContents()).map((t) => t.trim()),
        ['Schedule', 'Wiki']);
      assert.equal(await menu.getByRole('separator').count(), 1);
      await D.go('page=QVPersonalLinks');
      assert.match(await D.text(), /Handbook/);
      assert.deepEqual(D.problems, []);
    } finally {
      await D.close();
    }
  });

  await step('the access list turns the second user away', async () => {
    await B.go('page=SystemAdmin');
    assert.equal(await B.page.getByLabel('Administrator password').count(), 1);
    await A.go('page=SystemAccess');
    await p.getByRole('checkbox', { name: 'First User' }).check();
    await A.follow(p.getByRole('button', { name: 'Save the list' }));
    assert.ok(await p.getByRole('checkbox', { name: 'First User' }).isChecked());
    await A.check('SystemAccess', 'SystemAccess');
    await B.page.getByLabel('Administrator password').fill(adminPassword);
    await B.follow(B.page.getByRole('button', { name: 'Continue' }));
    assert.match(await B.text(), /Administration is not open to you/);
    assert.match(await B.text(), /10104/);
  });

  await step('the support page', async () => {
    await A.go('page=SystemSupport');
    await p.getByLabel('Name', { exact: true }).fill('Help desk');
    await A.follow(p.getByRole('button', { name: 'Save the contact' }));
    assert.equal(await p.getByLabel('Name', { exact: true }).inputValue(), 'Help desk');
    // The office's zone: Tokyo for everybody who chose none.
    await p.getByLabel('Time zone', { exact: true }).selectOption({ label: '(UTC+09:00) Tokyo, Osaka, Sapporo' });
    await A.follow(p.getByRole('button', { name: 'Save the time zone' }));
    assert.equal(await p.locator('#office-zone-choice option:checked').textContent(), "The office's zone (JST-9)");
    await A.check('SystemSupport', 'SystemSupport');
  });
}

await runJourney('admin', {
  prepare: ({ addUser }) => addUser('bob', 'Bob Second'),
  journey: async ({ person, first, prepared: bob, files }) =>
    journey(await person(first), await person(bob), first.adminPassword, files),
});
