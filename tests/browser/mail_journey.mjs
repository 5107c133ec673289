// Web mail in a real browser, against a private dovecot (users ann and
// ben), an SMTP server that keeps each message's bytes and an HTTP server
// that counts the requests for a mail's picture, all on loopback. The
// administrator (ann, the first user) adds the servers "Test" (POP3 with
// APOP) and "Test IMAP"; Ann sets her account (a wrong password first),
// a sender name and a signature; a message whose subject is markup, with
// a text part, an HTML part with a script and a remote picture and a PDF
// lands in her maildir. Ann receives and reads it (the frame runs no
// script, the picture waits for "Show images", the PDF downloads byte for
// byte), replies with an uploaded file, writes a mail to a distribution
// list of a card with two addresses and of Ben (who has no address yet, so
// the list leaves him out), saves a mail as a draft, opens it from the
// unsent drafts and sends it, and mails Ben a meeting of hers for Thursday
// with her card. Ben receives it over IMAP and adds Ann to
// his address book and the meeting to his schedule. Every page is checked
// at a desktop and a phone size; a console error, script error, dialog or
// failed request fails the run, except the error page's and the browser's
// notes that the sandbox or the policy blocked the mail's script or image.
//
// usage: node mail_journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { heading, Person, PNG_2X2, repo, runJourney, step } from './harness.mjs';

const SUBJECT = '<script>alert(1)</script> & "q"';
const PDF = Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << >> endobj\n%%EOF\n', 'latin1');
const mailTests = join(repo, 'tests/mail');
const python = process.env.QRV_MAIL_PYTHON || '/usr/bin/python3';

// The browser's own notes that the sandbox or the mail's policy kept the
// mail's script or picture out; anything else stays a problem.
const blocked = /sandbox|Content Security Policy|Refused to load the image|^request failed: \S+\/pic\.png csp$/i;

class MailPerson extends Person {
  expected(problem) { return blocked.test(problem); }

  async check(what, shotName) {
    this.problems.splice(0, this.problems.length, ...this.problems.filter((p) => !this.expected(p)));
    await super.check(what, shotName);
  }
}

function message(imagePort) {
  const pdf = PDF.toString('base64').replace(/.{1,76}/g, '$&\r\n');
  return [
    'From: Zed Sender <zed@x.test>', 'To: ann@x.test', `Subject: ${SUBJECT}`,
    'Message-ID: <first.1@x.test>', `Date: ${new Date().toUTCString().replace('GMT', '+0000')}`,
    'MIME-Version: 1.0', 'Content-Type: multipart/mixed; boundary="OUT"', '',
    '--OUT', 'Content-Type: multipart/alternative; boundary="ALT"', '',
    '--ALT', 'Content-Type: text/plain; charset=us-ascii', '', 'The figures are attached.',
    '--ALT', 'Content-Type: text/html; charset=us-ascii', '',
    `<p>The <b>figures</b></p><script>document.body.setAttribute('data-ran', '1')</script>` +
      `<img src="http://127.0.0.1:${imagePort}/pic.png" alt="">`,
    '--ALT--', '--OUT',
    'Content-Type: application/pdf; name="figures.pdf"',
    'Content-Disposition: attachment; filename="figures.pdf"', 'Content-Transfer-Encoding: base64', '',
    pdf.trimEnd(), '--OUT--', '',
  ].join('\r\n');
}

// The next Thursday after today, as [year, month, day].
function thursday() {
  const d = new Date();
  d.setDate(d.getDate() + (((4 - d.getDay()) + 7) % 7 || 7));
  return [d.getFullYear(), d.getMonth() + 1, d.getDate()];
}

async function fillDay(scope, [year, month, day]) {
  await scope.getByLabel('Year').fill(String(year));
  await scope.getByLabel('Month').fill(String(month));
  await scope.getByLabel('Day', { exact: true }).fill(String(day));
}

async function journey(env, servers) {
  const { person, prepared: [ann, ben] } = env;
  const A = await person(ann, MailPerson);
  const a = A.page;

  await step('the administrator adds the servers "Test" and "Test IMAP"', async () => {
    await A.signIn();
    await A.follow(a.getByRole('link', { name: 'Administration' }));
    await a.getByLabel('Administrator password').fill(env.first.adminPassword);
    await A.follow(a.getByRole('button', { name: 'Continue' }));
    await A.follow(a.getByRole('link', { name: 'Mail administration' }));
    for (const [name, port, protocol, apop] of [['Test', servers.pop3, 'POP3', true],
      ['Test IMAP', servers.imap, 'IMAP4', false]]) {
      const form = a.locator('#new-server');
      await form.getByLabel('Name', { exact: true }).fill(name);
      await form.getByLabel('SMTP server', { exact: true }).fill('127.0.0.1');
      await form.getByLabel('SMTP port').fill(String(servers.smtp));
      await form.getByLabel('Receiving server', { exact: true }).fill('127.0.0.1');
      await form.getByLabel('Receiving port').fill(String(port));
      await form.getByLabel('Protocol', { exact: true }).selectOption({ label: protocol });
      if (apop) await form.getByLabel('Log in with APOP').check();
      await A.follow(form.getByRole('button', { name: 'Add the server' }));
      assert.match(await A.text('#mail-servers'), new RegExp(name));
    }
    await A.check('the mail administration', 'mail-admin');
  });

  await step('Ann sets her account: a wrong password first, then the right one', async () => {
    await A.go('page=QVMailSettings');
    const account = async (password) => {
      await a.getByLabel('Mail server', { exact: true }).selectOption({ label: 'Test' });
      await a.getByLabel('Login name').fill('ann');
      await a.getByLabel('Password', { exact: true }).fill(password);
      await a.getByLabel('Mail address').fill('ann@x.test');
      await A.follow(a.getByRole('button', { name: 'Save the account' }));
    };
    await account('wrong');
    assert.match(await A.text(), /refused the login name or the password/);
    assert.match(await A.text(), /11102/);
    A.problems.length = 0;
    await A.check('the error page', 'mail-error');
    await A.go('page=QVMailSettings');
    await account('pw-mail-ann');
    assert.match(await A.text(), /The settings were saved\./);
    assert.ok(!(await a.content()).includes('pw-mail-ann'), 'the page wrote the password');
    await a.getByLabel('Sender name').fill('Ann Example');
    await a.getByLabel('Attach my business card').check();
    await A.follow(a.getByRole('button', { name: 'Save the sending settings' }));
    const add = a.locator('#new-signature');
    await add.getByLabel('Name of the signature').fill('Work');
    await add.getByLabel('Signature', { exact: true }).fill('-- \nAnn Example, Sales');
    await A.follow(add.getByRole('button', { name: 'Add the signature' }));
    assert.match(await A.text('#signatures'), /Ann Example, Sales/);
    await A.check('the mail settings', 'mail-settings');
  });

  await step('Ann receives the message: the subject is text, the mail unread', async () => {
    servers.deliver('ann', message(servers.imagePort));
    await A.go('page=QVMail');
    await A.follow(a.getByRole('button', { name: 'Receive mail' }));
    const row = a.locator('#mails tbody tr').first();
    assert.equal(await row.getAttribute('class'), 'unread');
    assert.ok((await row.textContent()).includes(SUBJECT));
    await A.check('the mail list', 'mail-list');
  });

  await step('Reading it: the text shows, the frame runs no script, the picture waits', async () => {
    await A.follow(a.locator('#mails').getByRole('link', { name: SUBJECT }));
    assert.equal((await a.locator('#mail-subject').textContent()).trim(), SUBJECT);
    assert.match(await A.text('#mail-text'), /The figures are attached\./);
    await a.locator('.mail-frame iframe').first().waitFor();
    const frame = await (await a.locator('.mail-frame iframe').first().elementHandle()).contentFrame();
    assert.ok(frame, `no frame of the HTML part: ${await a.locator('main').innerHTML()}`);
    await frame.waitForLoadState();
    assert.match(await frame.locator('body').textContent(), /The figures/, `${frame.url()} ${A.problems} ${await a.locator('.mail-frame').innerHTML()}`);
    assert.equal(await frame.locator('body').getAttribute('data-ran'), null, 'the mail\'s script ran');
    assert.equal(servers.imageRequests(), 0, 'the picture was fetched before "Show images"');
    await A.check('the read page', 'mail-read');
    const href = await a.locator('.mail-part', { hasText: 'figures.pdf' })
      .getByRole('link', { name: 'Download' }).getAttribute('href');
    const pdf = await a.request.get(new URL(href, a.url()).href);
    assert.equal(pdf.status(), 200);
    assert.ok(Buffer.compare(await pdf.body(), PDF) === 0, 'the PDF changed on the way');
    await A.follow(a.getByRole('link', { name: 'Show images' }));
    const shown = await (await a.locator('.mail-frame iframe').first().elementHandle()).contentFrame();
    await shown.waitForLoadState();
    await a.waitForTimeout(500);
    assert.ok(servers.imageRequests() > 0, '"Show images" fetched no picture');
    await A.go('page=QVMail');
    assert.equal(await a.locator('#mails tbody tr').first().getAttribute('class'), null);
  });

  await step('Ann replies with an uploaded file', async () => {
    await A.follow(a.locator('#mails').getByRole('link', { name: SUBJECT }));
    await A.follow(a.getByRole('link', { name: 'Reply', exact: true }));
    assert.equal(await a.getByLabel('Subject', { exact: true }).inputValue(), `Re: ${SUBJECT}`);
    await a.getByLabel('Signature', { exact: true }).selectOption({ label: 'Work' });
    const file = join(env.files, 'notes.txt');
    writeFileSync(file, 'Reply notes\n');
    await a.getByLabel('File to attach').setInputFiles(file);
    await A.follow(a.getByRole('button', { name: 'Attach the file' }));
    assert.ok(await a.getByLabel('notes.txt').isChecked());
    await A.check('the reply form', 'mail-reply');
    const before = servers.sent().length;
    await A.follow(a.getByRole('button', { name: 'Send', exact: true }));
    assert.equal(await heading(a), 'The mail was sent');
    await A.check('the result page', 'mail-result');
    const sent = servers.sent();
    assert.equal(sent.length, before + 1);
    const { envelope, parsed } = sent.at(-1);
    assert.equal(envelope[0], 'ann@x.test');
    assert.match(parsed, /^Subject: Re: <script>/m);
    assert.match(parsed, /^In-Reply-To: <first\.1@x\.test>$/m);
    assert.match(parsed, /^References: <first\.1@x\.test>$/m);
    assert.ok(!/^Bcc:/mi.test(parsed), 'the message carries a Bcc line');
    const sha = execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
    assert.ok(parsed.includes(`name=notes.txt sha256=${sha}`), parsed);
    assert.ok(sent.at(-1).raw.includes('Ann Example, Sales'), 'the signature is missing');
    await A.go('page=QVMail&FID=Sent');
    assert.match(await A.text('#mails'), /Re: <script>/);
    await A.check('the sent items', 'mail-sent');
  });

  await step('Ann writes a mail to a distribution list through the composer', async () => {
    await A.go('page=QVAddressPersonEdit');
    await a.locator('#f-LastYomi').fill('Yamada');
    await a.locator('#f-FirstYomi').fill('Taro');
    await a.locator('#f-Mail').fill('taro@x.test t2@y.test');
    await A.follow(a.locator('#person-form button[type=submit]'));
    await A.go('page=QVAddressLists');
    await a.locator('#list-name').fill('Team');
    await A.follow(a.getByRole('button', { name: 'Add the list' }));
    const add = a.locator('#add-members');
    await add.getByLabel('Ben', { exact: true }).check();
    await add.getByLabel('Taro Yamada', { exact: true }).check();
    await A.follow(add.getByRole('button', { name: 'Add the chosen' }));
    const ben = a.locator('#list-members tbody tr', { hasText: 'office user' });
    assert.equal((await ben.locator('td').first().textContent()).trim(), 'Ben');
    assert.match(await ben.textContent(), /no mail address: left out of mails/);
    assert.equal(await A.text('#list-emails'), '"Taro Yamada" <taro@x.test>, "Taro Yamada" <t2@y.test>');
    await A.check('a distribution list', 'mail-list-members');
    await a.getByLabel('Write the list into').selectOption({ label: 'To' });
    await A.follow(a.getByRole('button', { name: 'Write a mail to the list' }));
    assert.equal(await a.getByLabel('To', { exact: true }).inputValue(),
      '"Taro Yamada" <taro@x.test>, "Taro Yamada" <t2@y.test>');
    await a.getByLabel('Subject', { exact: true }).fill('Team news');
    await a.getByLabel('Text', { exact: true }).fill('News for the team.');
    await A.check('the composer with the list', 'mail-compose-list');
    const before = servers.sent().length;
    await A.follow(a.getByRole('button', { name: 'Send', exact: true }));
    assert.equal(await heading(a), 'The mail was sent');
    const sent = servers.sent();
    assert.equal(sent.length, before + 1);
    assert.deepEqual(sent.at(-1).envelope, ['ann@x.test', 'taro@x.test', 't2@y.test']);
    assert.match(sent.at(-1).parsed, /^To: .*Taro Yamada.*<taro@x\.test>, .*Taro Yamada.*<t2@y\.test>$/m);
  });

  await step('Ann saves a mail as a draft, opens it from the unsent drafts and sends it', async () => {
    await A.go('page=QVMailCompose');
    await a.getByLabel('To', { exact: true }).fill('zed@x.test');
    await a.getByLabel('Subject', { exact: true }).fill('Plan in the drafts');
    await a.getByLabel('Text', { exact: true }).fill('First line\nSecond line');
    // Enter in a text field neither attaches nor sends: the form stays.
    const unsent = servers.sent().length;
    const here = a.url();
    await a.getByLabel('Subject', { exact: true }).press('Enter');
    await a.waitForTimeout(300);
    assert.equal(a.url(), here, 'Enter in the subject sent the form');
    assert.equal(await a.getByLabel('Subject', { exact: true }).inputValue(), 'Plan in the drafts');
    assert.equal(servers.sent().length, unsent);
    await A.follow(a.locator('#save-draft'));
    assert.match(await A.text('#draft-saved'), /The draft was saved/);
    await A.check('the saved draft', 'mail-draft-saved');
    await A.go('page=QVMailCompose');
    const drafts = a.locator('details.mail-unsent');
    await drafts.locator('summary').click();
    await A.follow(drafts.getByRole('link', { name: 'Plan in the drafts' }));
    assert.equal(await a.getByLabel('To', { exact: true }).inputValue(), 'zed@x.test');
    assert.equal(await a.getByLabel('Subject', { exact: true }).inputValue(), 'Plan in the drafts');
    assert.equal(await a.getByLabel('Text', { exact: true }).inputValue(), 'First line\nSecond line');
    await A.check('the draft opened again', 'mail-draft-opened');
    const before = servers.sent().length;
    await A.follow(a.getByRole('button', { name: 'Send', exact: true }));
    assert.equal(await heading(a), 'The mail was sent');
    const sent = servers.sent();
    assert.equal(sent.length, before + 1);
    assert.deepEqual(sent.at(-1).envelope, ['ann@x.test', 'zed@x.test']);
    assert.match(sent.at(-1).parsed, /^Subject: Plan in the drafts$/m);
    assert.match(sent.at(-1).raw, /First line\r?\nSecond line/);
    await A.go('page=QVMailCompose');
    assert.equal(await a.locator('details.mail-unsent a', { hasText: 'Plan in the drafts' }).count(), 0,
      'the sent draft is still listed');
  });

  const day = thursday();
  await step('Ann enters a meeting for Thursday and mails it to Ben with her card', async () => {
    await A.go('page=QVCalendarEntry');
    await a.getByLabel('Title', { exact: true }).fill('Planning');
    await fillDay(a.locator('fieldset.date-field', { hasText: 'Date (first day)' }), day);
    await fillDay(a.locator('fieldset.date-field', { hasText: 'Last day' }), day);
    for (const [legend, hour] of [['Start', '10'], ['End', '11']]) {
      const time = a.locator('fieldset.date-field').filter({ has: a.locator(`legend:text-is("${legend}")`) });
      await time.getByLabel('Hour').fill(hour);
      await time.getByLabel('Minute').fill('0');
    }
    await A.follow(a.getByRole('button', { name: 'Enter the event' }));
    await A.go('page=QVMailCompose');
    await a.getByLabel('To', { exact: true }).fill('ben@x.test');
    await a.getByLabel('Subject', { exact: true }).fill('Planning on Thursday');
    await a.getByLabel('Text', { exact: true }).fill('See the invitation.');
    await fillDay(a.locator('fieldset.date-field', { hasText: 'Day of the event' }), day);
    await A.follow(a.getByRole('button', { name: 'Show the events of the day' }));
    await a.getByLabel('Event to attach').selectOption({ label: 'Planning' });
    await A.follow(a.getByRole('button', { name: 'Attach the event' }));
    assert.ok(await a.getByLabel('schedule.vcs').isChecked());
    await A.check('the compose page', 'mail-compose');
    await A.follow(a.getByRole('button', { name: 'Send', exact: true }));
    assert.equal(await heading(a), 'The mail was sent');
    const { parsed, file } = servers.sent().at(-1);
    assert.match(parsed, /text\/calendar name=schedule\.vcs/);
    assert.match(parsed, /text\/x-vcard name=user\.vcf/);
    servers.moveTo('ben', file);
  });

  const B = await person(ben, MailPerson);
  const b = B.page;
  await step('Ben receives it over IMAP and adds Ann and the meeting', async () => {
    await B.signIn();
    await B.go('page=QVMailSettings');
    await b.getByLabel('Mail server', { exact: true }).selectOption({ label: 'Test IMAP' });
    await b.getByLabel('Login name').fill('ben');
    await b.getByLabel('Password', { exact: true }).fill('pw-mail-ben');
    await b.getByLabel('Mail address').fill('ben@x.test');
    await B.follow(b.getByRole('button', { name: 'Save the account' }));
    await B.go('page=QVMail');
    await B.follow(b.getByRole('button', { name: 'Receive mail' }));
    await B.follow(b.locator('#mails').getByRole('link', { name: 'Planning on Thursday' }));
    assert.match(await B.text('#mail-from'), /Ann Example/);
    await B.check('Ben\'s read page', 'mail-ben-read');
    await B.follow(b.getByRole('link', { name: 'Add to address book' }).first());
    await B.check('the card as a person form', 'mail-add-person');
    await B.follow(b.getByRole('button', { name: 'Add to address book' }));
    assert.match(await B.text(), /ann@x\.test/);
    await B.go('page=QVMail');
    await B.follow(b.locator('#mails').getByRole('link', { name: 'Planning on Thursday' }));
    await B.follow(b.getByRole('link', { name: 'Add to schedule' }));
    assert.equal(await b.getByLabel('Event', { exact: true }).inputValue(), 'Planning');
    assert.equal(await b.locator('fieldset', { hasText: 'Start date' }).getByLabel('Day').inputValue(), String(day[2]),
      await b.locator('#event-form').innerHTML());
    await B.check('the event as an entry form', 'mail-add-event');
    await B.follow(b.getByRole('button', { name: 'Add to schedule' }));
    assert.match(await B.text(), /Planning/, await B.text());
    await B.go(`page=CalendarWeek&date=da.${day.join('.')}`);
    assert.match(await B.text(), /Planning/);
  });
}

// The mail servers of the run, on loopback, under a directory of their own
// that dovecot's unprivileged processes can search.
function startServers() {
  const dir = mkdtempSync('/tmp/qrv-mail-journey-');
  chmodSync(dir, 0o711);
  const run = (script, ...args) => execFileSync('sh', [join(mailTests, script), ...args], { encoding: 'utf8' });
  const [pop3, imap] = run('dovecot_server.sh', 'start', join(dir, 'dovecot'), 'ann:pw-mail-ann', 'ben:pw-mail-ben')
    .trim().split(/\s+/).map(Number);
  const smtp = Number(run('smtp_server.sh', 'start', join(dir, 'smtp')).trim());
  let imageRequests = 0;
  const images = createServer((request, response) => {
    imageRequests += 1;
    response.writeHead(200, { 'Content-Type': 'image/png' });
    response.end(PNG_2X2);
  });
  let count = 0;
  const servers = {
    dir, pop3, imap, smtp, images,
    imageRequests: () => imageRequests,
    deliver(user, bytes) {
      count += 1;
      const path = join(dir, 'dovecot/mail', user, 'new', `${Date.now()}.${count}.journey`);
      writeFileSync(path, bytes, { mode: 0o666 });
    },
    moveTo(user, file) {
      count += 1;
      const path = join(dir, 'dovecot/mail', user, 'new', `${Date.now()}.${count}.journey`);
      renameSync(file, path);
      chmodSync(path, 0o666);
    },
    // Every kept message: its bytes, envelope and check_eml.py's reading.
    sent() {
      const smtpDir = join(dir, 'smtp');
      return readdirSync(smtpDir).filter((f) => f.endsWith('.eml')).sort().map((f) => ({
        file: join(smtpDir, f),
        raw: readFileSync(join(smtpDir, f), 'latin1'),
        envelope: readFileSync(join(smtpDir, f.replace('.eml', '.envelope')), 'utf8').trim().split('\n'),
        parsed: execFileSync(python, [join(mailTests, 'check_eml.py'), join(smtpDir, f)], { encoding: 'utf8' }),
      }));
    },
    stop() {
      images.close();
      for (const [script, sub] of [['dovecot_server.sh', 'dovecot'], ['smtp_server.sh', 'smtp']]) {
        try { run(script, 'stop', join(dir, sub)); } catch { /* already ended */ }
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
  return servers;
}

await runJourney('web mail', {
  prepare: ({ first, addUser }) => [first, addUser('ben', 'Ben')],
  journey: async (env) => {
    const servers = startServers();
    try {
      await new Promise((ok) => servers.images.listen(0, '127.0.0.1', ok));
      servers.imagePort = servers.images.address().port;
      await journey(env, servers);
    } finally {
      servers.stop();
    }
  },
});
