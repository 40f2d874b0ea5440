// What the import tells a trader about a file before and after it is stored, in Chromium against the
// test host, in both languages: another stock's file under a code already stored stops at a question
// with the numbers (Cancel stores nothing, a failed Replace keeps the form, Replace stores the file); a
// Japanese broker file with a split nobody registered names the day in the diagnosis and in the setup
// screen's audit; the broker's re-download after that split, registered, asks too and Replace removes
// the split; so does the portal's file whose adjusted closes include it, merged when confirmed; a
// top-up without adjusted closes on a file-adjusted US history says what runs read. The
// question of a custom import, answered by the page's routes, without the series' ranges.
// Screenshots of the question and the diagnosis in both themes and languages go under the build folder.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { importPrices, invoke, launchBrowser, openApp, startHost, until } from './ui_harness.mjs';

const ARTIFACTS = path.join(process.env.KELVATRO_E2E_ARTIFACTS ?? path.join(tmpdir(), 'kelvatro-e2e-artifacts'), 'import_checks');

let browser;
let host;

before(async () => {
  browser = await launchBrowser();
  host = await startHost();
  await invoke(host, 'complete_onboarding');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// ---- Files as the brokers and portals write them ----

// `count` weekdays from `start` ("YYYY-MM-DD").
function weekdays(start, count) {
  const days = [];
  for (const day = new Date(`${start}T00:00:00Z`); days.length < count; day.setUTCDate(day.getUTCDate() + 1)) {
    if (day.getUTCDay() !== 0 && day.getUTCDay() !== 6) days.push(day.toISOString().slice(0, 10));
  }
  return days;
}

// HYPER SBI 2's export: "YYYY/MM/DD" dates, VWAP, trade count and two moving averages, volume last.
// Whole-yen prices; `close(i, day)` gives the close of the i-th day.
function sbiCsv(days, close) {
  const lines = ['日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高'];
  days.forEach((day, i) => {
    const c = Math.round(close(i, day));
    const spread = Math.max(1, Math.round(c * 0.006));
    lines.push([day.replaceAll('-', '/'), c - spread, c + 2 * spread, c - 2 * spread, c, c, 800 + i, c, c, 1200000 + 1000 * i].join(','));
  });
  return `${lines.join('\n')}\n`;
}

// The US portal's download: Date,Open,High,Low,Close,Adj Close,Volume, oldest first, cents.
function yahooUsCsv(days, close, adjustment) {
  const lines = ['Date,Open,High,Low,Close,Adj Close,Volume'];
  days.forEach((day, i) => {
    const c = close(i);
    lines.push([day, (c - 0.4).toFixed(2), (c + 0.9).toFixed(2), (c - 1.1).toFixed(2), c.toFixed(2), (c * adjustment).toFixed(2), 5100000 + 1000 * i].join(','));
  });
  return `${lines.join('\n')}\n`;
}

// The Japanese portal's download: "2016年4月1日" dates, newest first, volume before the adjusted close.
function vipCsv(days, close, adjusted) {
  const rows = days.map((day, i) => {
    const c = Math.round(close(i, day));
    const spread = Math.max(1, Math.round(c * 0.006));
    const [y, m, d] = day.split('-');
    return [`${y}年${Number(m)}月${Number(d)}日`, c - spread, c + 2 * spread, c - 2 * spread, c, 1200000 + 1000 * i, adjusted(i, day)].join(',');
  });
  return `${['日付,始値,高値,安値,終値,出来高,調整後終値', ...rows.reverse()].join('\n')}\n`;
}

// Investing.com's export: quoted cells, MM/DD/YYYY, the close first, abbreviated volume, newest first;
// no adjusted close.
function investingCsv(days, close) {
  const rows = days.map((day, i) => {
    const c = close(i);
    const [y, m, d] = day.split('-');
    const cells = [`${m}/${d}/${y}`, c.toFixed(2), (c - 0.4).toFixed(2), (c + 0.9).toFixed(2), (c - 1.1).toFixed(2), '5.10M', '0.10%'];
    return cells.map((cell) => `"${cell}"`).join(',');
  });
  return `${['"Date","Price","Open","High","Low","Vol.","Change %"', ...rows.reverse()].join('\n')}\n`;
}

const DAYS = weekdays('2016-02-01', 80);
// The stock stored first, and another stock's prices over the same days and twenty more.
const stockA = (i) => 6000 + 90 * Math.sin(i / 5);
const stockB = (i) => 2400 + 300 * Math.cos(i / 3);
const FILE_A = sbiCsv(DAYS.slice(0, 60), stockA);
const FILE_B = sbiCsv(DAYS, stockB);
// A stock at about 10,000 yen split 1:5 on 2016-04-01 (its closes on the two days exactly 10,000 and
// 2,000, those before it in steps of 25 yen so that a fifth of each is whole), and the broker's
// re-download after the split: the days before it a fifth of those.
const SPLIT_DAY = '2016-04-01';
const splitClose = (i, day) => {
  if (day === '2016-03-31') return 10000;
  if (day === SPLIT_DAY) return 2000;
  return day < SPLIT_DAY ? 10000 + 25 * Math.round(4 * Math.sin(i)) : 2000 + 5 * Math.round(Math.sin(i));
};
const SPLIT_FILE = sbiCsv(DAYS.slice(0, 60), splitClose);
const REDOWNLOAD = sbiCsv(DAYS, (i, day) => (day < SPLIT_DAY ? splitClose(i, day) / 5 : splitClose(i, day)));
// The portal's file of the same stock from 2016-03-28 on: the same closes, and adjusted closes that
// already take out the split.
const PORTAL_TOP_UP = vipCsv(DAYS.slice(40), (i, day) => splitClose(i + 40, day),
  (i, day) => (day < SPLIT_DAY ? splitClose(i + 40, day) / 5 : splitClose(i + 40, day)));
// A US history whose file adjusted its closes (by 0.98), and a top-up from a portal without them that
// shares its last five days.
const US_DAYS = weekdays('2024-01-02', 80);
const usClose = (i) => 180 + 6 * Math.sin(i / 6);
const US_FILE = yahooUsCsv(US_DAYS.slice(0, 60), usClose, 0.98);
const TOP_UP = investingCsv(US_DAYS.slice(55), (i) => usClose(i + 55));

const csvFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') });

// ---- The page in each language ----

const LANGUAGES = {
  en: {
    locale: 'en-US',
    run: 'Run Import',
    sourceOff: 'The data source this file imports into is switched off, so the import was refused. Switch it back on in Data Sources to import.',
    selected: (name) => `Selected: ${name}`,
    complete: (count) => `Import complete: ${count} records imported`,
    otherTitle: (code) => `This file does not look like the prices of ${code}`,
    otherFinding: (c) =>
      `The file's closes differ from the stored closes of ${c.instrument_code} on ${c.shared_days} shared days, with no ` +
      `steady proportion between them (first shared day ${c.first_shared_date}: stored ${c.stored_close}, file ` +
      `${c.file_close}; typical ratio ${c.ratio}). This looks like another stock's file under this code.`,
    replaceEffect: (code, stored, file) =>
      `Replace deletes all ${stored.count} stored days of ${code} (${stored.from} to ${stored.to}) and stores the file's ` +
      `${file.count} days (${file.from} to ${file.to}) in their place.`,
    nothingStored: 'Nothing has been stored yet: Cancel leaves the stored prices as they are.',
    replace: 'Replace the stored days',
    restatedTitle: (code) => `This file is adjusted differently from the stored prices of ${code}`,
    restatedFinding: "On the days up to 2016-03-31, the file's closes stand at 0.2000 times the stored closes: the same " +
      'stock, adjusted differently (for example, downloaded again after a split).',
    heldNote: 'The file is already adjusted for these registered corporate actions, which would otherwise be applied ' +
      'twice. Replacing also removes them:',
    heldSplit: '2016-04-01: Stock Split (ratio 5)',
    replaceRemovingOne: 'Replace the stored days and remove the 1 corporate action',
    holdsTitle: (code) => `This file is already adjusted for registered corporate actions of ${code}`,
    holdsFinding: "The file's adjusted closes already leave out the price steps of these registered corporate actions; " +
      'applied again, they would adjust its prices a second time:',
    mergeEffect: (file) =>
      `Going on removes them and adds the file's ${file.count} days (${file.from} to ${file.to}) to the stored prices as a normal import does.`,
    importRemovingOne: 'Import and remove the 1 corporate action',
    removedOne: 'Removed the 1 corporate action the file was already adjusted for',
    cancel: 'Cancel',
    diagnosis: 'Data Diagnosis',
    noIssues: '✓ No issues found',
    splitLine: '2016-04-01: close x0.20, a 1:5 split without a corporate action?',
    auditLine: '2016-04-01: close x0.20 from 2016-03-31, a 1:5 split without a corporate action? The run reads it as a price move',
    coverage: (covered, raw) =>
      `Adjusted closes cover ${covered} of ${raw} stored days. A backtest whose period takes in any of the other days ` +
      'reads unadjusted prices for the whole period, so splits and dividends are not accounted for. Import a file ' +
      'with adjusted closes for the whole history to fix this.',
    adjustedRow: (covered, raw) => `Not in this file (${covered} of ${raw} stored days have adjusted closes)`,
    formats: 'Supported Formats',
    auditTitle: 'Pre-execution Audit',
  },
  ja: {
    locale: 'ja-JP',
    run: 'インポート実行',
    sourceOff: 'このファイルの取り込み先のデータソースが無効になっているため、インポートできません。データソース画面で「有効」に戻すと取り込めます。',
    selected: (name) => `選択中: ${name}`,
    complete: (count) => `インポート完了: ${count}件のデータを取り込みました`,
    otherTitle: (code) => `このファイルは${code}の価格ではないようです`,
    otherFinding: (c) =>
      `ファイルの終値は、保存済みの${c.instrument_code}の終値と共通する${c.shared_days}日で食い違い、一定の比率もありません` +
      `（最初の共通日 ${c.first_shared_date}: 保存済み ${c.stored_close}、ファイル ${c.file_close}、代表的な比率 ${c.ratio}）。` +
      'このコードで別の銘柄のファイルを取り込もうとしている可能性があります。',
    replaceEffect: (code, stored, file) =>
      `置き換えると、保存済みの${code}の${stored.count}日分（${stored.from}〜${stored.to}）をすべて削除し、` +
      `代わりにファイルの${file.count}日分（${file.from}〜${file.to}）を保存します。`,
    nothingStored: 'まだ何も保存していません。キャンセルすると保存済みの価格はそのまま残ります。',
    replace: '保存済みの日を置き換える',
    restatedTitle: (code) => `このファイルは${code}の保存済み価格と調整方法が違います`,
    restatedFinding: '2016-03-31までの日について、ファイルの終値は保存済みの終値の0.2000倍です。' +
      '同じ銘柄を別の方法で調整した価格です（株式分割の後にダウンロードし直したファイルなど）。',
    heldNote: 'このファイルは、登録済みの次のコーポレートアクションをすでに反映しています。' +
      '登録を残すと二重に適用されるため、置き換えるとこれらの登録も削除します。',
    heldSplit: '2016-04-01: 株式分割（比率 5）',
    replaceRemovingOne: '保存済みの日を置き換え、コーポレートアクション1件を削除する',
    holdsTitle: (code) => `このファイルは${code}の登録済みコーポレートアクションを反映済みです`,
    holdsFinding: 'ファイルの調整後終値には、次の登録済みコーポレートアクションによる価格の変化がすでに反映されています。' +
      '登録を残すと二重に調整されます。',
    mergeEffect: (file) =>
      `続けると、これらの登録を削除し、ファイルの${file.count}日分（${file.from}〜${file.to}）を通常のインポートと同じように保存済みの価格に加えます。`,
    importRemovingOne: 'インポートしてコーポレートアクション1件を削除する',
    removedOne: 'ファイルに反映済みのコーポレートアクション1件を削除しました',
    cancel: 'キャンセル',
    diagnosis: 'データ診断',
    noIssues: '✓ 問題なし',
    splitLine: '2016-04-01: 終値が前日の0.20倍です。1株を5株にする株式分割がコーポレートアクションに登録されていないのではありませんか？',
    auditLine: '2016-04-01: 終値が2016-03-31の0.20倍です。1株を5株にする株式分割が未登録ではありませんか？このままでは値動きとして計算されます',
    coverage: (covered, raw) =>
      `調整後終値があるのは保存済みの${raw}日のうち${covered}日だけです。残りの日を1日でも含む期間のバックテストは、` +
      '期間全体で未調整の価格を使うため、株式分割や配当が反映されません。全期間の調整後終値を含むファイルをインポートすると解消します。',
    adjustedRow: (covered, raw) => `このファイルにはなし（保存済みの${raw}日のうち${covered}日に調整後終値あり）`,
    formats: '対応フォーマット',
    auditTitle: '実行前チェック',
  },
};

function openIn(lang, options = {}) {
  const { locale } = LANGUAGES[lang];
  const theme = options.colorScheme ?? 'light';
  return openApp(browser, host, { locale, colorScheme: theme, storage: { 'kelvatro-lang': lang, 'kelvatro-theme': theme }, ...options });
}

// The stored days of `code`: count and range, from the host.
async function storedDays(code) {
  const [instrument] = (await invoke(host, 'search_instruments', { query: code, marketCode: null, sectorCode: null }))
    .filter((entry) => entry.code === code);
  if (!instrument) return null;
  const summary = await invoke(host, 'get_price_summary', { instrumentId: instrument.id });
  return { count: summary.price_count, from: summary.earliest_date, to: summary.latest_date };
}

// Every import the page sends, with the reply the host gave it.
function recordImports(page) {
  const sent = [];
  page.on('response', async (response) => {
    const match = /\/__ipc\/invoke\/(import_csv_file|import_csv_custom)$/.exec(new URL(response.url()).pathname);
    if (!match) return;
    const args = JSON.parse(response.request().postData() ?? '{}');
    let reply = null;
    try {
      reply = await response.json();
    } catch {
      // A refused import: its text is checked on the page.
    }
    sent.push({ command: match[1], status: response.status(), args, reply });
  });
  return sent;
}

// An import's arguments without the flag that confirms the replacement.
function withoutFlag({ replaceStoredDays, ...rest }) {
  return { flag: replaceStoredDays, rest };
}

const question = (page) => page.getByRole('alertdialog');
const diagnosisCard = (page, texts) => page.locator('.card', { has: page.getByRole('heading', { name: texts.diagnosis }) });

async function chooseAndRun(page, texts, file, fields) {
  await page.locator('#import-file').setInputFiles(file);
  await page.locator('#import-code').fill(fields.code);
  if (fields.name !== undefined) await page.locator('#import-name').fill(fields.name);
  if (fields.market !== undefined) await page.locator('#import-market').fill(fields.market);
  await page.getByRole('button', { name: texts.run }).click();
}

// ---- The journeys ----

for (const lang of ['en', 'ja']) {
  const texts = LANGUAGES[lang];
  // Codes of their own per language: both journeys share one host.
  const codes = lang === 'en'
    ? { stock: '7203', split: '6758', restated: '4502', holds: '4568', us: 'KO' }
    : { stock: '8306', split: '9984', restated: '4503', holds: '4519', us: 'PEP' };

  describe(`the import's checks in ${lang}`, () => {
    it("stops at another stock's file with the numbers; Cancel stores nothing, a failed Replace keeps everything, Replace stores it", async () => {
      const app = await openIn(lang, { route: '/import' });
      const { page } = app;
      const sent = recordImports(page);
      await chooseAndRun(page, texts, csvFile('a.csv', FILE_A), { code: codes.stock, name: 'First stock', market: 'TSE Prime' });
      await page.locator('.alert-success', { hasText: texts.complete(60) }).waitFor();
      assert.deepEqual(await storedDays(codes.stock), { count: 60, from: DAYS[0], to: DAYS[59] });

      // The second file: the new choice clears the code, name and market of the finished import.
      await page.locator('#import-file').setInputFiles(csvFile('b.csv', FILE_B));
      await page.getByText(texts.selected('b.csv')).waitFor();
      for (const field of ['#import-code', '#import-name', '#import-market']) assert.equal(await page.locator(field).inputValue(), '', field);
      await page.locator('#import-code').fill(codes.stock);
      await page.locator('#import-name').fill('Second stock');
      await page.locator('#import-market').fill('TSE Standard');
      await page.getByRole('button', { name: texts.run }).click();

      const card = question(page);
      await card.waitFor();
      await until(() => sent.length === 2, { what: 'the second import answered' });
      const { conflict } = sent[1].reply;
      assert.equal(sent[1].args.replaceStoredDays, false);
      assert.equal(conflict.kind, 'other_series');
      assert.equal(conflict.instrument_code, codes.stock);
      assert.equal(conflict.shared_days, 60);
      assert.equal(conflict.first_shared_date, DAYS[0]);
      assert.equal(Number(conflict.stored_close), Math.round(stockA(0)));
      assert.equal(Number(conflict.file_close), Math.round(stockB(0)));
      assert.deepEqual(conflict.held_actions, []);

      // What the question says, with the numbers, and that the keyboard is on it.
      assert.equal(await card.getByRole('heading').textContent(), texts.otherTitle(codes.stock));
      await card.getByText(texts.otherFinding(conflict), { exact: true }).waitFor();
      await card.getByText(texts.replaceEffect(codes.stock, { count: 60, from: DAYS[0], to: DAYS[59] },
        { count: 80, from: DAYS[0], to: DAYS[79] }), { exact: true }).waitFor();
      await card.getByText(texts.nothingStored, { exact: true }).waitFor();
      assert.equal(await card.evaluate((element) => element.contains(document.activeElement)), true, 'the focus is on the question');
      assert.equal(await page.locator('.alert-success').count(), 0, 'no outcome is shown');
      assert.equal(await page.getByRole('button', { name: texts.run }).isEnabled(), true, 'the form stays usable');
      assert.deepEqual(await storedDays(codes.stock), { count: 60, from: DAYS[0], to: DAYS[59] }, 'nothing stored');

      // Cancel (by its button in English, by Escape in Japanese): nothing stored, the form as typed.
      if (lang === 'en') await card.getByRole('button', { name: texts.cancel }).click();
      else await page.keyboard.press('Escape');
      await until(async () => (await card.count()) === 0, { what: 'the question gone' });
      assert.equal(await page.locator('#import-code').inputValue(), codes.stock);
      assert.equal(await page.locator('#import-name').inputValue(), 'Second stock');
      assert.equal(await page.locator('#import-market').inputValue(), 'TSE Standard');
      await page.getByText(texts.selected('b.csv')).waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.textContent), texts.run, 'the keyboard is back on Run');
      assert.deepEqual(await storedDays(codes.stock), { count: 60, from: DAYS[0], to: DAYS[59] }, 'Cancel stored nothing');

      // Again, and a Replace the host refuses: its text shows in the page's words, the question and the form stay.
      await page.route('**/__ipc/invoke/import_csv_file', async (route) => {
        if (JSON.parse(route.request().postData() ?? '{}').replaceStoredDays === true) {
          await route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('data_source_disabled') });
        } else {
          await route.continue();
        }
      });
      await page.getByRole('button', { name: texts.run }).click();
      await card.waitFor();
      await card.getByRole('button', { name: texts.replace }).click();
      await page.locator('.alert-error', { hasText: texts.sourceOff }).waitFor();
      assert.equal(await card.count(), 1, 'the question stays for another try');
      await until(() => card.evaluate((element) => element.contains(document.activeElement)), { what: 'the focus back on the question' });
      assert.equal(await page.locator('#import-code').inputValue(), codes.stock);
      assert.deepEqual(await storedDays(codes.stock), { count: 60, from: DAYS[0], to: DAYS[59] });
      await page.unroute('**/__ipc/invoke/import_csv_file');

      // Replace: the same import again, giving up the stored days; the outcome is the second file's.
      await card.getByRole('button', { name: texts.replace }).click();
      await page.locator('.alert-success', { hasText: texts.complete(80) }).waitFor();
      assert.equal(await card.count(), 0);
      assert.equal(await page.locator('.alert-error').count(), 0, 'the refusal is gone');
      // first, the question, the question again, the refused Replace, the Replace
      await until(() => sent.length === 5, { what: 'every import recorded' });
      const asked = withoutFlag(sent[1].args);
      const confirmed = withoutFlag(sent[4].args);
      assert.deepEqual([asked.flag, withoutFlag(sent[3].args).flag, confirmed.flag], [false, true, true]);
      assert.deepEqual(confirmed.rest, asked.rest, 'the same bytes, code, name, kind and market');
      assert.equal(asked.rest.instrumentName, 'Second stock');
      assert.equal(asked.rest.marketName, 'TSE Standard');
      assert.deepEqual(await storedDays(codes.stock), { count: 80, from: DAYS[0], to: DAYS[79] });
      app.assertClean();
      await app.close();
    });

    it("stops at a broker's re-download after a registered split, lists the split, and Replace removes it", async () => {
      const stored = await importPrices(host, codes.restated, SPLIT_FILE);
      await invoke(host, 'add_corporate_action', { request: {
        instrument_id: stored.instrument_id, action_type: 'split', effective_date: SPLIT_DAY, ratio: '5', cash_amount: null,
      } });
      const app = await openIn(lang, { route: '/import' });
      const { page } = app;
      await chooseAndRun(page, texts, csvFile('redownload.csv', REDOWNLOAD), { code: codes.restated });
      const card = question(page);
      await card.waitFor();
      assert.equal(await card.getByRole('heading').textContent(), texts.restatedTitle(codes.restated));
      assert.deepEqual(await card.locator('p, li').allTextContents(), [
        texts.restatedFinding,
        texts.heldNote,
        texts.heldSplit,
        texts.replaceEffect(codes.restated, { count: 60, from: DAYS[0], to: DAYS[59] }, { count: 80, from: DAYS[0], to: DAYS[79] }),
        texts.nothingStored,
      ]);
      assert.deepEqual(await storedDays(codes.restated), { count: 60, from: DAYS[0], to: DAYS[59] }, 'nothing stored');

      await card.getByRole('button', { name: texts.replaceRemovingOne }).click();
      await page.getByText(texts.removedOne, { exact: true }).waitFor();
      await page.locator('.alert-success', { hasText: texts.complete(80) }).waitFor();
      assert.deepEqual(await storedDays(codes.restated), { count: 80, from: DAYS[0], to: DAYS[79] });
      assert.deepEqual(await invoke(host, 'list_corporate_actions', { instrumentId: stored.instrument_id }), []);
      // The file's prices already include the split: the diagnosis has no split to ask about.
      assert.equal(await diagnosisCard(page, texts).getByText(texts.splitLine).count(), 0);
      app.assertClean();
      await app.close();
    });

    it('asks before a portal file whose adjusted closes include a registered split applies it twice; going on removes it', async () => {
      const stored = await importPrices(host, codes.holds, SPLIT_FILE);
      await invoke(host, 'add_corporate_action', { request: {
        instrument_id: stored.instrument_id, action_type: 'split', effective_date: SPLIT_DAY, ratio: '5', cash_amount: null,
      } });
      const app = await openIn(lang, { route: '/import' });
      const { page } = app;
      await chooseAndRun(page, texts, csvFile('portal.csv', PORTAL_TOP_UP), { code: codes.holds });
      const card = question(page);
      await card.waitFor();
      assert.equal(await card.getByRole('heading').textContent(), texts.holdsTitle(codes.holds));
      assert.deepEqual(await card.locator('p, li').allTextContents(), [
        texts.holdsFinding,
        texts.heldSplit,
        texts.mergeEffect({ count: 40, from: DAYS[40], to: DAYS[79] }),
        texts.nothingStored,
      ]);
      assert.deepEqual(await storedDays(codes.holds), { count: 60, from: DAYS[0], to: DAYS[59] }, 'nothing stored');
      assert.equal((await invoke(host, 'list_corporate_actions', { instrumentId: stored.instrument_id })).length, 1);

      await card.getByRole('button', { name: texts.importRemovingOne }).click();
      await page.getByText(texts.removedOne, { exact: true }).waitFor();
      assert.deepEqual(await storedDays(codes.holds), { count: 80, from: DAYS[0], to: DAYS[79] }, 'merged, not replaced');
      assert.deepEqual(await invoke(host, 'list_corporate_actions', { instrumentId: stored.instrument_id }), []);
      app.assertClean();
      await app.close();
    });

    it('names an unregistered split in the diagnosis and in the setup screen\'s audit', async () => {
      const app = await openIn(lang, { route: '/import' });
      const { page } = app;
      await chooseAndRun(page, texts, csvFile('split.csv', SPLIT_FILE), { code: codes.split });
      const diagnosis = diagnosisCard(page, texts);
      await diagnosis.getByText(texts.splitLine, { exact: true }).waitFor();
      assert.equal(await diagnosis.getByText(texts.noIssues).count(), 0, 'no "no issues" beside a warning');

      // The setup screen, for that instrument over its whole history.
      await page.goto(`${host.origin}/backtest/new#token=${host.token}`);
      await page.locator('input[role="combobox"]').fill(codes.split);
      const option = page.getByRole('listbox').getByRole('option').filter({ hasText: new RegExp(`^${codes.split} - `) });
      await option.waitFor();
      await option.dispatchEvent('mousedown');
      const panel = page.locator('.audit-panel', { has: page.getByRole('heading', { name: texts.auditTitle }) });
      await panel.locator('.audit-finding', { hasText: texts.auditLine }).waitFor({ timeout: 15000 });
      assert.equal(await panel.locator('.audit-finding.text-warning-ochre', { hasText: texts.auditLine }).count(), 1, 'a warning');
      mkdirSync(ARTIFACTS, { recursive: true });
      await panel.screenshot({ path: path.join(ARTIFACTS, `audit-split-light-${lang}.png`) });
      app.assertClean();
      await app.close();
    });

    it('says what runs read after a top-up without adjusted closes on a file-adjusted US history, above the format table', async () => {
      await importPrices(host, codes.us, US_FILE, { name: 'US stock', type: 'stock' });
      const app = await openIn(lang, { route: '/import' });
      const { page } = app;
      const sent = recordImports(page);
      await chooseAndRun(page, texts, csvFile('topup.csv', TOP_UP), { code: codes.us });
      await until(() => sent.length === 1, { what: 'the top-up answered' });
      const { has_adjusted_prices: adjusted, adjusted_coverage: coverage } = sent[0].reply;
      assert.equal(adjusted, false);
      // The 80 days now stored; the file's adjusted closes stay on the days the top-up did not give.
      assert.equal(coverage.raw_days, 80);
      assert.ok(coverage.covered_days >= 55 && coverage.covered_days <= 60, `covered ${coverage.covered_days}`);
      const diagnosis = diagnosisCard(page, texts);
      const warning = diagnosis.getByText(texts.coverage(coverage.covered_days, 80), { exact: true });
      await warning.waitFor();
      await diagnosis.getByText(texts.adjustedRow(coverage.covered_days, 80), { exact: true }).waitFor();
      const formats = page.locator('.info-card', { has: page.getByRole('heading', { name: texts.formats }) });
      const top = async (locator) => (await locator.boundingBox()).y;
      assert.ok((await top(warning)) < (await top(diagnosis.locator('table'))), 'the warning comes before the diagnosis table');
      assert.ok((await top(warning)) < (await top(formats)), 'and well before the format table');
      assert.equal(await diagnosis.getByText(texts.noIssues).count(), 0);
      app.assertClean();
      await app.close();
    });
  });
}

// ---- A custom import's question, the replies given by the page's routes ----

describe('the question of a custom import', () => {
  const RESTATED = {
    kind: 'restated', instrument_code: '4502', shared_days: 120, first_shared_date: '2015-10-01',
    stored_close: '11465', file_close: '2293', ratio: '0.2000', changed_until: '2016-03-31',
    held_actions: [{ id: 7, action_type: 'split', effective_date: '2016-04-01', ratio: '5' }],
  };
  const RESULT = {
    instrument_id: 11, instrument_code: '4502', source_type: 'custom_csv', row_count: 8, warnings: [],
    detected_format: 'Custom CSV', date_range: ['2024-03-04', '2024-03-13'], has_adjusted_prices: false,
    gap_count: 0, gap_details: [], ohlc_warnings: [], estimated_market: null, removed_action_count: 1,
  };
  const unknownCsv = ['when,first,max,min,last,qty', ...weekdays('2024-03-04', 8).map((day, i) => `${day.replaceAll('-', '/')},10${i},11${i},9${i},10${i}.5,${1000 + i}`)].join('\n');

  it('lists the action the file includes, removes it on Replace with the same mapping, and says so', async () => {
    const app = await openIn('en', { route: '/import' });
    const { page } = app;
    const customs = [];
    await page.route('**/__ipc/invoke/import_csv_custom', async (route) => {
      const args = JSON.parse(route.request().postData() ?? '{}');
      customs.push(args);
      const body = args.replaceStoredDays ? RESULT : { conflict: RESTATED };
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    });
    await chooseAndRun(page, LANGUAGES.en, csvFile('odd.csv', unknownCsv), { code: '4502', name: 'Takeda' });
    const mappingCard = page.locator('.card', { has: page.getByRole('heading', { name: 'Column Mapping' }) });
    await mappingCard.locator('#mapping-save-name').fill('Odd export');
    await mappingCard.getByRole('button', { name: 'Import with This Mapping' }).click();

    const card = question(page);
    await card.waitFor();
    assert.equal(await card.getByRole('heading').textContent(), 'This file is adjusted differently from the stored prices of 4502');
    assert.deepEqual(await card.locator('p, li').allTextContents(), [
      LANGUAGES.en.restatedFinding,
      LANGUAGES.en.heldNote,
      LANGUAGES.en.heldSplit,
      "Replace deletes every stored day of 4502 and stores the file's days in their place.",
      LANGUAGES.en.nothingStored,
    ]);
    assert.equal(await mappingCard.count(), 1, 'the mapping card stays while the question is open');

    await card.getByRole('button', { name: LANGUAGES.en.replaceRemovingOne }).click();
    await page.getByText(LANGUAGES.en.removedOne, { exact: true }).waitFor();
    assert.equal(await mappingCard.count(), 0, 'the card closes with the outcome');
    assert.equal(customs.length, 2);
    const [first, second] = customs.map(withoutFlag);
    assert.deepEqual([first.flag, second.flag], [false, true]);
    assert.deepEqual(second.rest, first.rest, 'the same bytes, code, mapping, name, kind, market and save-as name');
    assert.equal(first.rest.saveMappingName, 'Odd export');
    assert.equal(first.rest.columnMapping.close_col, 4);
    app.assertClean();
    await app.close();
  });
});

// ---- Screenshots ----

describe('screenshots', () => {
  it('keeps the question and the diagnosis in both themes and languages', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    let n = 0;
    for (const colorScheme of ['light', 'dark']) {
      for (const lang of ['en', 'ja']) {
        const texts = LANGUAGES[lang];
        n += 1;
        const stock = `S${n}`;
        await importPrices(host, stock, FILE_A);
        const app = await openIn(lang, { route: '/import', colorScheme, viewport: { width: 1200, height: 900 } });
        const { page } = app;
        await chooseAndRun(page, texts, csvFile('b.csv', FILE_B), { code: stock });
        await question(page).waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, `question-${colorScheme}-${lang}.png`) });
        await question(page).getByRole('button', { name: texts.cancel }).click();

        await chooseAndRun(page, texts, csvFile('split.csv', SPLIT_FILE), { code: `P${n}` });
        const diagnosis = diagnosisCard(page, texts);
        await diagnosis.getByText(texts.splitLine).waitFor();
        await diagnosis.scrollIntoViewIfNeeded();
        await diagnosis.screenshot({ path: path.join(ARTIFACTS, `diagnosis-split-${colorScheme}-${lang}.png`) });

        await importPrices(host, `U${n}`, US_FILE);
        await chooseAndRun(page, texts, csvFile('topup.csv', TOP_UP), { code: `U${n}` });
        await diagnosis.locator('.alert-warning').waitFor();
        await diagnosis.screenshot({ path: path.join(ARTIFACTS, `diagnosis-coverage-${colorScheme}-${lang}.png`) });

        const split = await importPrices(host, `R${n}`, SPLIT_FILE);
        await invoke(host, 'add_corporate_action', { request: {
          instrument_id: split.instrument_id, action_type: 'split', effective_date: SPLIT_DAY, ratio: '5', cash_amount: null,
        } });
        await chooseAndRun(page, texts, csvFile('redownload.csv', REDOWNLOAD), { code: `R${n}` });
        await question(page).getByText(texts.heldSplit).waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, `question-restated-${colorScheme}-${lang}.png`) });
        await question(page).getByRole('button', { name: texts.cancel }).click();

        const held = await importPrices(host, `H${n}`, SPLIT_FILE);
        await invoke(host, 'add_corporate_action', { request: {
          instrument_id: held.instrument_id, action_type: 'split', effective_date: SPLIT_DAY, ratio: '5', cash_amount: null,
        } });
        await chooseAndRun(page, texts, csvFile('portal.csv', PORTAL_TOP_UP), { code: `H${n}` });
        await question(page).getByText(texts.holdsFinding).waitFor();
        await page.screenshot({ path: path.join(ARTIFACTS, `question-holds-${colorScheme}-${lang}.png`) });
        app.assertClean();
        await app.close();
      }
    }
  });
});
