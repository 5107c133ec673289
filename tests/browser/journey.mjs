// The main road in a real browser: a temporary instance served by zws on a
// free loopback port, Debian's chromium driven headless, and the journey of
// a person who signs in, reaches the portal, enters administration, signs
// out and mistypes a password; at a desktop and at a phone size. Any console
// error, script error or failed request of a page fails the run. Screenshots
// of every starter page at both sizes go to the output directory. The
// sign-in, the portal and the workflow's entry page are then run again in
// Japanese (lc=ja_JP.UTF-8), their screenshots going to OUTPUT-DIR/ja/.
//
// usage: node journey.mjs BUILD-DIR OUTPUT-DIR [ZWS-PROGRAM]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import {
  sizes, newContext, watch, checkPage, shoot as shootInto, heading, signIn, runJourney,
} from './harness.mjs';

let outputDir;
const shoot = (page, size, name) => shootInto(page, outputDir, size, name);

async function journey(browser, base, who, size) {
  const context = await newContext(browser, size);
  const page = await context.newPage();
  const problems = watch(page);
  const step = async (name, run) => {
    try {
      await run();
    } catch (e) {
      e.message = `${size.name}, ${name}: ${e.message}`;
      throw e;
    }
    assert.deepEqual(problems, [], `${size.name}, ${name}: the page reported problems`);
    await checkPage(page, `${size.name}, ${name}`);
  };
  try {
    await step('the address leads to Login', async () => {
      await page.goto(base + '/');
      await page.waitForURL(/\/scripts\/qrv4\.exe/);
      assert.equal(await heading(page), 'Sign in');
      await shoot(page, size, 'Login');
    });

    await step('signing in reaches QVIndex', async () => {
      await signIn(page, who.account, who.password);
      assert.equal(await heading(page), `Welcome, ${who.name}`);
      assert.match(await page.locator('header').textContent(), new RegExp(`Signed in as\\s+${who.name}`));
      const menus = page.getByRole('navigation', { name: 'Modules' }).getByRole('link');
      assert.equal(await menus.count(), 10);
      assert.equal((await menus.first().textContent()).trim(), 'Folders');
      const cookies = await page.evaluate(() => document.cookie);
      assert.doesNotMatch(cookies, /(^|; )Login=/, 'the login cookie is out of reach of page scripts');
      await shoot(page, size, 'QVIndex');
    });

    await step('administration asks for its password', async () => {
      await Promise.all([page.waitForEvent('load'), page.getByRole('link', { name: 'Administration' }).click()]);
      assert.equal(await heading(page), 'Administration');
      assert.equal(await page.getByLabel('Administrator password').count(), 1);
      await shoot(page, size, 'LoginAdmin');
    });

    await step('the administrator password opens administration', async () => {
      await page.getByLabel('Administrator password').fill(who.adminPassword);
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Continue' }).click()]);
      assert.match(await page.locator('main').textContent(), /entered administration/);
      assert.equal(await page.getByLabel('Administrator password').count(), 0);
    });

    await step('signing out returns to Login', async () => {
      await page.goto(base + '/scripts/qrv4.exe');
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign out' }).click()]);
      assert.equal(await heading(page), 'Sign in');
      await page.goto(base + '/scripts/qrv4.exe');
      assert.equal(await heading(page), 'Sign in', 'the portal still opens after signing out');
    });

    await step('administration without a user asks for a sign-in first', async () => {
      await page.goto(base + '/scripts/qrv4.exe?page=SystemAdmin');
      assert.equal(await heading(page), 'Administration');
      assert.match(await page.locator('main').textContent(), /sign in with your own account first/);
      assert.equal(await page.getByLabel('Administrator password').count(), 0);
      await shoot(page, size, 'LoginAdmin-user');
      await signIn(page, who.account, who.password);
      assert.equal(await page.getByLabel('Administrator password').count(), 1,
        'signed in, the administrator password is asked');
      await page.goto(base + '/scripts/qrv4.exe');
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'Sign out' }).click()]);
      await page.goto(base + '/scripts/qrv4.exe');
    });

    await step('a wrong password shows the error page', async () => {
      await signIn(page, who.account, who.password + 'x');
      assert.match(await page.getByRole('alert').textContent(), /The account or the password is not correct\./);
      assert.doesNotMatch(await page.locator('body').textContent(), /Signed in as/);
      await shoot(page, size, 'QVError');
    });

    // The framework's own error pages, which the product's cycle leaves to
    // QVError: shown here by name so that they are checked and seen too.
    for (const name of ['Error', 'ErrorWarning']) {
      await step(`the page ${name}`, async () => {
        await page.goto(`${base}/scripts/qrv4.exe?page=${name}`);
        assert.equal(await page.getByRole('alert').count(), 1);
        await shoot(page, size, name);
      });
    }
  } finally {
    await context.close();
  }
}

// The same road in Japanese: the locale chosen by the address, the sign-in
// form, the portal and the workflow's entry page, with their screenshots in
// the output directory's "ja" directory.
async function japaneseJourney(browser, base, who, size) {
  const context = await newContext(browser, size);
  const page = await context.newPage();
  const problems = watch(page);
  const step = async (name, run) => {
    try {
      await run();
    } catch (e) {
      e.message = `${size.name}, Japanese, ${name}: ${e.message}`;
      throw e;
    }
    assert.deepEqual(problems, [], `${size.name}, Japanese, ${name}: the page reported problems`);
    await checkPage(page, `${size.name}, Japanese, ${name}`);
    const facts = await page.evaluate(() => ({ lang: document.documentElement.lang, charset: document.characterSet }));
    assert.deepEqual(facts, { lang: 'ja', charset: 'UTF-8' }, `${size.name}, Japanese, ${name}`);
  };
  const shootJa = (name) => shootInto(page, join(outputDir, 'ja'), size, name);
  try {
    await step('the sign-in page', async () => {
      await page.goto(base + '/scripts/qrv4.exe?lc=ja_JP.UTF-8');
      assert.equal(await heading(page), 'ログイン');
      await shootJa('Login');
    });

    await step('signing in reaches the portal', async () => {
      await page.getByLabel('アカウント', { exact: true }).fill(who.account);
      await page.getByLabel('パスワード', { exact: true }).fill(who.password);
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'ログイン' }).click()]);
      assert.equal(await heading(page), `ようこそ ${who.name}`);
      const menus = page.getByRole('navigation', { name: '機能' }).getByRole('link');
      assert.equal((await menus.first().textContent()).trim(), 'フォルダ');
      await shootJa('QVIndex');
    });

    await step('the workflow', async () => {
      await Promise.all([page.waitForEvent('load'), page.getByRole('link', { name: 'ワークフロー' }).click()]);
      assert.equal(await heading(page), 'ワークフロー');
      assert.equal(await page.getByRole('link', { name: '処理待ちの申請' }).count(), 1);
      await shootJa('WorkFlowIndex');
    });

    await step('signing out', async () => {
      await page.goto(base + '/scripts/qrv4.exe');
      await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'ログアウト' }).click()]);
      assert.equal(await heading(page), 'ログイン');
    });
  } finally {
    await context.close();
  }
}

await runJourney('main road', {
  prepare: () => {
    // Without a Japanese font the screenshots would show boxes for every glyph.
    const fonts = execFileSync('fc-list', [':lang=ja', 'family'], { encoding: 'utf8' }).trim();
    assert.ok(fonts, 'no font with Japanese glyphs is installed (scripts/deps.sh installs one)');
  },
  journey: async ({ browser, base, first, outputDir: output }) => {
    outputDir = output;
    for (const size of sizes) await journey(browser, base, first, size);
    for (const size of sizes) await japaneseJourney(browser, base, first, size);
  },
});
