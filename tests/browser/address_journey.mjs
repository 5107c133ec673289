// The address book in a real browser, in Japanese: Bea sets her reading and
// mail in the user list; Aki imports 30 persons of five companies, pages
// and searches them, gives one card a second address and a memo of markup,
// changes it while Bea does (Bea's later save is refused and keeps what she
// typed), keeps a private card, fills the group Team, makes the distribution list
// 営業 and puts it into the mail draft, saves a query, hands management to
// herself alone, sees a file with a row without readings refused line by
// line, and exports the persons. Bea never sees Aki's private card, and the
// field settings refuse her. Every page is checked at a desktop and at a
// phone size; any console error, script error or failed request fails the
// run (the error page is an answer).
//
// usage: node address_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { signIn, Person, runJourney, step } from './harness.mjs';

const FAMILIES = ['やまだ', 'すずき', 'さとう', 'たかはし', 'たなか', 'いとう'];
const GIVEN = ['たろう', 'はなこ', 'じろう', 'さくら', 'けん'];
const COMPANIES = ['あおぞらしょうじ', 'かぜのこうぎょう', 'さくらでんき', 'たいようぶっさん', 'なみきしょうかい'];
// Every person's given reading is unique: the name and its number.
const PERSONS = [];
for (const family of FAMILIES) {
  for (const given of GIVEN) {
    const n = PERSONS.length + 1;
    PERSONS.push({ family, given: `${given}${n}`, n });
  }
}
const HEAD = '姓よみ,名よみ,役職,電話,メール,住所,市区町村,都道府県,郵便番号,国,メモ,会社コード,会社名';
const row = (p) => [p.family, p.given, '', `03-1111-${String(p.n).padStart(4, '0')}`, `p${p.n}@example.jp`,
  `丸の内${p.n}丁目`, '千代田区', '東京都', '100-0005', '日本', '', '', COMPANIES[p.n % 5]].join(',');
const IMPORT_CSV = [HEAD, ...PERSONS.map(row), ''].join('\n');
const FAILING_CSV = [HEAD, row({ family: 'おおた', given: 'みく', n: 31 }), ',,,,x@example.jp', ''].join('\n');
const MEMO = '<b>"x" & y</b>';

class Member extends Person {
  // The portal greets in Japanese, so only the sign-in form is asserted.
  async signIn() {
    await this.page.goto(`${this.base}/scripts/qrv4.exe`);
    await signIn(this.page, this.who.account, this.who.password);
    assert.equal(await this.page.locator('main h2').count(), 1);
  }

  async book() {
    await this.go('page=QVIndex');
    await this.follow(this.page.locator('nav a[href$="page=AddressIndex"]').first());
    assert.equal(await this.page.locator('#persons').count(), 1);
  }

  // Submits the form the locator lies in and waits for the next page.
  async submit(locator) { await this.follow(locator); }

  // The ids of the persons listed on the page.
  async listedIds() {
    return this.page.locator('#persons tbody input[name="Persons"]').evaluateAll((e) => e.map((i) => i.value));
  }

  async errorCode() {
    return (await this.page.locator('main dl.facts dd').first().textContent()).trim();
  }
}

async function journey(A, B, work, akiId, bobId) {
  await step('Bea sets her reading and mail in the user list', async () => {
    const p = B.page;
    await B.signIn();
    await B.book();
    await B.follow(p.locator('nav.menu a[href$="page=QVAddressUsers"], header + nav a[href$="page=QVAddressUsers"]').first());
    await B.check('the user list');
    await B.follow(p.locator(`#users a[href*="QVAddressUser&ID=${bobId}"]`));
    await p.locator('#u-Yomi').fill('ばば');
    await p.locator('#u-Mail').fill('b@example.jp');
    await B.submit(p.locator('#user-form button[type=submit]'));
    const mine = p.locator('#users tbody tr', { has: p.locator(`input[value="${bobId}"]`) });
    assert.match(await mine.textContent(), /ばば.*b@example\.jp/);
  });

  let search = null;
  await step('Aki imports 30 persons of five companies and pages them', async () => {
    const p = A.page;
    await A.signIn();
    await A.book();
    await A.follow(p.locator('a[href$="page=QVAddressImport"]').first());
    await A.check('the import page', 'QVAddressImport');
    const file = join(work, 'persons.csv');
    writeFileSync(file, IMPORT_CSV);
    await p.locator('#import-file').setInputFiles(file);
    await A.submit(p.locator('button[value="Upload"]'));
    assert.equal(await p.locator('#preview tbody tr').count(), 5);
    assert.match(await A.text('#preview'), /やまだ/);
    assert.equal(await A.text('#used-encoding strong'), 'UTF-8');
    // Only the export's own first row ticks the box: these column names
    // are Aki's, and she says so.
    assert.equal(await p.locator('#opt-header').isChecked(), false);
    await p.locator('#opt-header').check();
    await A.submit(p.locator('button[value="Import"]'));
    assert.match(await A.text('#import-result'), /30/);
    await A.check('the import result', 'QVAddressImport');
    await A.follow(p.locator('#to-book'));
    assert.equal((await A.listedIds()).length, 20);
    await A.check('the person list', 'AddressIndex');
    const first = await A.listedIds();
    await A.follow(p.locator('nav.pager a').first());
    const second = await A.listedIds();
    assert.equal(second.length, 10);
    assert.equal(new Set([...first, ...second]).size, 30);
    await A.follow(p.locator('a[href$="page=QVAddressCompanies"]').first());
    assert.equal(await p.locator('#companies tbody tr').count(), 5);
    await A.check('the company list', 'QVAddressCompanies');
  });

  let memoCard = '';
  await step('Aki finds one person by reading and gives the card a memo of markup', async () => {
    const p = A.page;
    await A.book();
    await p.locator('#search-words').fill('さくら14');
    await A.submit(p.locator('button[value="Search"]'));
    const found = await A.listedIds();
    assert.equal(found.length, 1);
    [memoCard] = found;
    search = found;
    await A.follow(p.locator('#persons tbody a').first());
    await A.follow(p.locator(`a[href$="QVAddressPersonEdit&ID=${memoCard}"]`));
    await A.check('the card form', 'QVAddressPersonEdit');
    await p.locator('#f-Mail').fill('p14@example.jp second14@example.jp');
    await p.locator('#f-Memo').fill(MEMO);
    await A.submit(p.locator('#person-form button[type=submit]'));
    assert.equal((await p.locator('#person-memo').textContent()), MEMO);
    assert.equal(await p.locator('#person-memo b').count(), 0);
    assert.match(await A.text('#person-mail'), /second14@example\.jp/);
    await A.check('a person card', 'QVAddressPerson');
  });

  await step('Aki and Bea change one card at once: Bea\'s later save is refused, naming Aki, and keeps what she typed', async () => {
    const a = A.page;
    const b = B.page;
    await A.go(`page=QVAddressPersonEdit&ID=${memoCard}`);
    await B.go(`page=QVAddressPersonEdit&ID=${memoCard}`);
    await a.locator('#f-Post').fill('課長');
    await A.submit(a.locator('#person-form button[type=submit]'));
    await b.locator('#f-Post').fill('部長');
    await B.submit(b.locator('#person-form button[type=submit]'));
    assert.equal(await b.locator('#edited-meanwhile').count(), 1);
    assert.match(await B.text('main .notice'), /Aki/);
    await B.check('the refusal of a change made meanwhile', 'QVError-EditedMeanwhile');
    // The form as it was filled in, one step back; the card as Aki left it.
    await b.goBack();
    assert.equal(await b.locator('#f-Post').inputValue(), '部長');
    await B.go(`page=QVAddressPerson&ID=${memoCard}`);
    assert.match(await B.text('main'), /課長/);
    assert.doesNotMatch(await B.text('main'), /部長/);
  });

  let privateCard = '';
  await step('Aki keeps a private card and puts two persons into the group Team', async () => {
    const p = A.page;
    await A.go('page=QVAddressPersonEdit');
    await p.locator('#f-LastYomi').fill('ひみつ');
    await p.locator('#f-FirstYomi').fill('ないしょ');
    await p.locator('#f-Mail').fill('secret@example.jp');
    await p.locator('#f-Private').check();
    await A.submit(p.locator('#person-form button[type=submit]'));
    privateCard = new URL(p.url()).searchParams.get('ID');
    await A.go('page=QVAddressGroups');
    await p.locator('#group-name').fill('Team');
    await A.submit(p.locator('button[value="Add"]'));
    const gid = new URL(p.url()).searchParams.get('GID');
    const members = [memoCard, (await A.listedIds())[0]];
    await A.go('page=AddressIndex');
    members[1] = (await A.listedIds()).find((id) => id !== memoCard);
    for (const id of members) {
      await A.go(`page=QVAddressPerson&ID=${id}`);
      await p.locator('#person-group').selectOption(gid);
      await A.submit(p.locator('button[value="Group"]'));
    }
    await A.go(`page=AddressIndex&GID=${gid}`);
    assert.deepEqual((await A.listedIds()).sort(), [...members].sort());
    await A.check('the group Team', 'AddressIndex-group');
    A.teamMembers = members;
  });

  await step('Aki ticks three persons of the list and puts them into the group Visits at once', async () => {
    const p = A.page;
    await A.go('page=QVAddressGroups');
    await p.locator('#group-name').fill('Visits');
    await A.submit(p.locator('button[value="Add"]'));
    const gid = new URL(p.url()).searchParams.get('GID');
    await A.go('page=AddressIndex');
    const chosen = (await A.listedIds()).filter((id) => !A.teamMembers.includes(id)).slice(0, 3);
    for (const id of chosen) await p.locator(`#persons input[name="Persons"][value="${id}"]`).check();
    await p.locator('#persons-group').selectOption(gid);
    await A.submit(p.locator('#persons-form button[value="Group"]'));
    assert.equal(new URL(p.url()).searchParams.get('GID'), gid);
    assert.deepEqual((await A.listedIds()).sort(), [...chosen].sort());
    await A.check('the group Visits', 'AddressIndex-bulk-group');
  });

  await step('Bea sees the private card in no list and no search, and not by its address', async () => {
    const p = B.page;
    await B.go('page=AddressIndex');
    const seen = await B.listedIds();
    await B.follow(p.locator('nav.pager a').first());
    seen.push(...await B.listedIds());
    assert.equal(seen.length, 30);
    assert.ok(!seen.includes(privateCard));
    await p.locator('#search-words').fill('ひみつ');
    await B.submit(p.locator('button[value="Search"]'));
    assert.equal((await B.listedIds()).length, 0);
    await B.go(`page=QVAddressPerson&ID=${privateCard}`);
    assert.equal(await B.errorCode(), '15101');
    await B.check('the refused card');
  });

  await step('Aki makes the distribution list 営業 and puts it into the mail draft', async () => {
    const p = A.page;
    await A.go('page=QVAddressLists');
    await p.locator('#list-name').fill('営業');
    await A.submit(p.locator('button[value="Add"]'));
    const [one, two] = A.teamMembers.filter((id) => id !== memoCard).concat(search).slice(0, 2);
    const other = (await p.locator('#add-members input[value$="_0"]').evaluateAll((e) => e.map((i) => i.value)))
      .map((v) => v.replace(/_0$/, '')).find((id) => id !== one && id !== two && id !== memoCard);
    for (const value of [`${one}_0`, `${other}_0`, `${bobId}_2`]) {
      await p.locator(`#add-members input[value="${value}"]`).check();
    }
    await A.submit(p.locator('button[value="Members"]'));
    assert.equal(await p.locator('#list-members tbody tr').count(), 3);
    const emails = await A.text('#list-emails');
    assert.equal((emails.match(/@/g) || []).length, 3, emails);
    assert.match(emails, /b@example\.jp/);
    await A.check('a distribution list', 'QVAddressList');
    await A.submit(p.locator('button[value="Draft"]'));
    assert.equal(await p.locator('#draft-recipients li').count(), 3);
    assert.match(await A.text('#draft-recipients'), /"Bea" <b@example\.jp>/);
    await A.check('the mail draft', 'QVAddressDraft');
  });

  await step('Aki saves a query of readings', async () => {
    const p = A.page;
    await A.go('page=QVAddressQuery');
    await p.locator('#q-name').fill('いとう');
    await p.locator('#iid-0').selectOption('LastYomi');
    await p.locator('#expr-0').selectOption('1');
    await p.locator('#text-0').fill('いとう');
    await A.check('a saved query', 'QVAddressQuery');
    await A.submit(p.locator('#query-form button[type=submit]'));
    assert.equal((await A.listedIds()).length, 5);
  });

  await step('Aki alone manages the address book; Bea is refused the field settings', async () => {
    const p = A.page;
    await A.go('page=QVAddressManage');
    await p.locator('#authorize').check();
    await p.locator(`#managers-form input[name="Managers"][value="${akiId}"]`).check();
    await A.submit(p.locator('button[value="Managers"]'));
    await A.go('page=QVAddressFields');
    assert.equal(await p.locator('#person-fields').count(), 1);
    await A.check('the field settings', 'QVAddressFields');
    await B.go('page=QVAddressFields');
    assert.equal(await B.errorCode(), '15103');
  });

  await step('a file with a row without readings is refused line by line and adds nothing', async () => {
    const p = A.page;
    const before = await A.exportText();
    await A.go('page=QVAddressImport');
    const file = join(work, 'failing.csv');
    writeFileSync(file, FAILING_CSV);
    await p.locator('#import-file').setInputFiles(file);
    await A.submit(p.locator('button[value="Upload"]'));
    await p.locator('#opt-header').check();
    await A.submit(p.locator('button[value="Import"]'));
    const rows = p.locator('#address-import-errors tbody tr');
    assert.equal(await rows.count(), 1);
    const cells = (await rows.first().locator('td').allTextContents()).map((t) => t.trim());
    assert.deepEqual(cells.slice(0, 2), ['3', '15215']);
    assert.equal(cells[2], 'よみが両方ともありません');
    await A.check('the import error page', 'QVError-Address');
    assert.equal(await A.exportText(), before);
  });

  await step('every other page of the address book passes the checks at both sizes', async () => {
    const p = A.page;
    await A.go('page=QVAddressCompanies');
    const cid = new URL(await p.locator('#companies tbody a').first().getAttribute('href'), A.base + '/scripts/')
      .searchParams.get('CID');
    const pages = ['page=AddressIndex&Own=1', `page=QVAddressCompany&CID=${cid}`,
      `page=QVAddressCompanyEdit&CID=${cid}`, 'page=QVAddressCompanyEdit', 'page=QVAddressCompanyNames&Kana=11',
      'page=QVAddressCompanies&Mine=1', 'page=QVAddressGroups', 'page=QVAddressUsers', `page=QVAddressUser&ID=${akiId}`,
      'page=QVAddressLists', 'page=QVAddressQueries', 'page=QVAddressManage', 'page=QVAddressItems',
      'page=QVAddressView', `page=QVAddressPersonEdit&Copy=${memoCard}`];
    for (const query of pages) {
      await A.go(query);
      assert.equal(await p.locator('main h2').count(), 1, query);
      await A.check(query);
    }
  });

  await step('the export is UTF-8 and holds the 30 readings', async () => {
    const text = await A.exportText();
    for (const person of PERSONS) {
      assert.ok(text.includes(`"${person.family}","${person.given}"`), `the export lacks ${person.given}`);
    }
    assert.ok(!text.includes('ひみつ'), 'the export holds the private card');
  });
}

// Downloads the export from the person list; its bytes read as UTF-8.
Member.prototype.exportText = async function exportText() {
  await this.go('page=AddressIndex');
  const [download] = await Promise.all([
    this.page.waitForEvent('download'),
    this.page.locator('a[href*="page=QVAddressExport"]').click(),
  ]);
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  const bytes = Buffer.concat(chunks);
  const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  return text;
};

// The office ids of the users, from the dump of the office database.
function userIds(odbtool, office, who) {
  const dump = odbtool('dump', office).split('\n');
  return who.map((w) => {
    let id = '';
    for (const line of dump) {
      const object = /^\s*object (\d+) /.exec(line);
      if (object) id = object[1];
      if (line.includes(`property Account = wtext "${w.account}"`)) return id;
    }
    throw new Error(`no user ${w.account} in the office`);
  });
}

await runJourney('address', {
  prepare: ({ addUser, odbtool, dir }) => {
    const who = [['aki', 'Aki'], ['bea', 'Bea']].map(([a, n]) => addUser(a, n));
    // Both read and write Japanese, and their files are UTF-8.
    const office = join(dir, 'qrv4v2/data/office.odb');
    const ids = userIds(odbtool, office, who);
    for (const id of ids) {
      odbtool('set', office, id, 'Locale', 'ja_JP.UTF-8');
      odbtool('set', office, id, 'LocalEncoding', 'UTF-8');
    }
    return { who, ids };
  },
  journey: async ({ person, prepared: { who, ids }, files }) =>
    journey(await person(who[0], Member), await person(who[1], Member), files, ids[0], ids[1]),
});
