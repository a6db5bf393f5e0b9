// The board's pages in a real browser: the TV page pages through the
// classes, a new result appears without a reload, the phone page's search
// finds a runner, and neither page scrolls sideways on a phone or a TV.
//
//   node board.test.mjs FIXTURE_SERVER [SCREENSHOT_FOLDER]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const [fixturePath, screenshotFolder] = process.argv.slice(2);
const NewResultMs = 5000;
const Phone = { width: 360, height: 640 };
const Tv = { width: 1920, height: 1080 };

function startFixture() {
  const fixture = spawn(fixturePath, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: fixture.stdout });
  const waiting = [];
  lines.on('line', line => { const next = waiting.shift(); if (next) next(line); });
  const nextLine = () => new Promise(resolve => waiting.push(resolve));
  return { fixture, nextLine };
}

async function labelsShown(page) {
  return page.$$eval('.panel .label', nodes => nodes.map(node => node.textContent));
}

async function scrollsSideways(page) {
  return page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth);
}

const { fixture, nextLine } = startFixture();
const profile = mkdtempSync(join(tmpdir(), 'vesk-board-chromium-'));
let browser;
try {
  const portLine = await nextLine();
  assert.match(portLine, /^port \d+$/);
  const base = 'http://127.0.0.1:' + portLine.split(' ')[1];

  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });

  // The TV page goes through every class, a long class over several screens.
  const tv = await browser.newPage();
  await tv.setViewport(Tv);
  await tv.goto(base + '/board?seconds=2', { waitUntil: 'load' });
  await tv.waitForSelector('.panel .label');
  const seen = new Set();
  const until = Date.now() + 12000;
  while (Date.now() < until && seen.size < 5) {
    for (const label of await labelsShown(tv)) seen.add(label);
    await new Promise(resolve => setTimeout(resolve, 250));
  }
  const rowsPerPage = await tv.evaluate(() => Number(document.body.dataset.rowsPerPage));
  const m21Pages = Math.ceil(45 / rowsPerPage);
  assert.ok(m21Pages >= 2, 'the long class needs more than one screen: ' + rowsPerPage + ' rows a screen');
  for (let i = 1; i <= m21Pages; ++i) assert.ok(seen.has('M21E ' + i + '/' + m21Pages), [...seen].join(', '));
  assert.ok(seen.has('W21') && seen.has('M35'), [...seen].join(', '));
  assert.equal(await scrollsSideways(tv), false, 'TV page scrolls sideways');
  console.log('TV at 1080p:', rowsPerPage, 'rows a screen; screens seen:', [...seen].join(', '));

  // One TV for a class, two panels, and a phone: a runner comes in.
  const classTv = await browser.newPage();
  await classTv.setViewport(Tv);
  await classTv.goto(base + '/board?classes=w21,M35&panels=2&seconds=60', { waitUntil: 'load' });
  await classTv.waitForFunction(() => document.querySelectorAll('.panel').length === 2, { polling: 100 });
  const phone = await browser.newPage();
  await phone.setViewport(Phone);
  await phone.goto(base + '/#W21', { waitUntil: 'load' });
  await phone.waitForFunction(() => document.querySelectorAll('#shown tr').length > 0);

  fixture.stdin.write('finish\n');
  assert.equal(await nextLine(), 'published');
  const published = Date.now();
  const newcomerTimed = () => [...document.querySelectorAll('tr')].some(
    tr => tr.textContent.includes('Hanna Newcomer') && tr.textContent.includes('38:10'));
  // Polled on a timer: a page in the background draws no animation frames.
  await classTv.waitForFunction(newcomerTimed, { timeout: NewResultMs, polling: 100 });
  const tvMs = Date.now() - published;
  await phone.waitForFunction(newcomerTimed, { timeout: Math.max(1, NewResultMs - (Date.now() - published)), polling: 100 });
  const phoneMs = Date.now() - published;
  console.log('new result shown after', tvMs, 'ms on the TV and', phoneMs, 'ms on the phone');
  const marked = await classTv.$$eval('tr.new', rows => rows.map(row => row.textContent));
  assert.equal(marked.length, 1, 'only the new result is marked: ' + marked.join(' | '));
  assert.ok(marked[0].includes('Hanna Newcomer'));

  // Names are text, never markup.
  const hostile = await classTv.evaluate(() => ({
    text: document.body.textContent.includes('<img src=x onerror=alert(1)> Åsa'),
    images: document.querySelectorAll('img').length,
  }));
  assert.deepEqual(hostile, { text: true, images: 0 });

  // The phone page's search finds a runner in any class, by name or by club.
  for (const [query, expected] of [['newcomer', 'Hanna Newcomer'], ['lakeside', 'Hanna Newcomer'], ['Runner 44', 'Magnus Runner 44']]) {
    await phone.click('#search', { clickCount: 3 });
    await phone.keyboard.press('Backspace');
    await phone.type('#search', query);
    const found = await phone.$$eval('#shown tr', rows => rows.map(row => row.textContent));
    assert.ok(found.some(text => text.includes(expected)), query + ': ' + found.join(' | '));
  }
  await phone.click('#search', { clickCount: 3 });
  await phone.keyboard.press('Backspace');

  // Nothing scrolls sideways, on a phone or on a TV.
  for (const [path, size] of [['/', Phone], ['/', Tv], ['/board?panels=4', Tv], ['/board', Phone], ['/#M21E', Phone]]) {
    const page = await browser.newPage();
    await page.setViewport(size);
    await page.goto(base + path, { waitUntil: 'load' });
    await page.waitForFunction(() => document.querySelectorAll('tr').length > 0);
    assert.equal(await scrollsSideways(page), false, path + ' at ' + size.width + 'x' + size.height);
    await page.close();
  }

  if (screenshotFolder) {
    await classTv.screenshot({ path: join(screenshotFolder, 'board-tv.png') });
    await phone.goto(base + '/#W21', { waitUntil: 'load' });
    await phone.waitForFunction(() => document.querySelectorAll('#shown tr').length > 0);
    await phone.screenshot({ path: join(screenshotFolder, 'board-phone.png'), fullPage: true });
  }
  // Results older than two intervals (the fixture runs every minute) say so.
  fixture.stdin.write('stale\n');
  assert.equal(await nextLine(), 'published');
  for (const page of [classTv, phone]) {
    await page.waitForFunction(() => document.getElementById('notice').className === 'shown', { timeout: NewResultMs, polling: 100 });
    const notice = await page.$eval('#notice', node => node.textContent);
    assert.match(notice, /^Results not updated since /);
  }

  console.log('board pages: all checks passed');
} finally {
  if (browser) await browser.close();
  fixture.kill();
  rmSync(profile, { recursive: true, force: true });
}
