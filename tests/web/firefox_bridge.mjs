// Firefox for the Python tests, through WebDriver BiDi (puppeteer-core, pinned in this folder's
// package-lock.json): one JSON command a line on standard input, one JSON answer a line on
// standard output. Debian has no geckodriver; Firefox speaks BiDi itself.
//
// usage: node firefox_bridge.mjs FIREFOX WIDTH HEIGHT PROFILE
import puppeteer from 'puppeteer-core';
import readline from 'node:readline';

const [firefox, width, height, profile] = process.argv.slice(2);
const browser = await puppeteer.launch({
  browser: 'firefox', executablePath: firefox, headless: !process.env.DISPLAY, userDataDir: profile,
  defaultViewport: {width: Number(width), height: Number(height)},
  extraPrefsFirefox: {
    // The site's copy for use offline is kept on a server of 127.0.0.1 as on any https site.
    'dom.serviceWorkers.testing.enabled': true,
    'browser.sessionstore.resume_from_crash': false,
  },
});
let page = (await browser.pages())[0] || await browser.newPage();
const logs = [];
function watch(p) {
  p.on('console', (m) => logs.push(m.type() + ': ' + m.text()));
  p.on('pageerror', (e) => logs.push('pageerror: ' + e.message));
}
watch(page);

// The frame whose address holds `frame`, or the page's own.
function target(frame) {
  if (!frame) return page.mainFrame();
  const found = page.frames().find((f) => f !== page.mainFrame() && f.url().includes(frame));
  if (!found) throw new Error('no frame ' + frame);
  return found;
}

const commands = {
  async goto({url}) { await page.goto(url, {waitUntil: 'load'}); },
  // body: a function's body, as Selenium's execute_script takes it; args: its arguments.
  async js({body, args, frame}) {
    const source = '(function () {' + body + '\n}).apply(null, ' + JSON.stringify(args || []) + ')';
    return await target(frame).evaluate(source);
  },
  async press({key}) { await page.keyboard.press(key); },
  async type({text}) { await page.keyboard.type(text); },
  async click({x, y}) { await page.mouse.click(x, y); },
  async viewport({width, height}) { await page.setViewport({width, height}); },
  async screenshot({path}) { await page.screenshot({path}); },
  // The page's window takes the system's focus, as when the pupil switches to it.
  async front() { await page.bringToFront(); },
  async logs() { return logs.splice(0); },
  async newPage() {
    page = await browser.newPage();
    watch(page);
  },
  async quit() { await browser.close(); process.exit(0); },
};

const lines = readline.createInterface({input: process.stdin});
process.stdout.write(JSON.stringify({ready: await browser.version()}) + '\n');
for await (const line of lines) {
  const command = JSON.parse(line);
  try {
    const value = await commands[command.do](command);
    process.stdout.write(JSON.stringify({value: value === undefined ? null : value}) + '\n');
  } catch (e) {
    process.stdout.write(JSON.stringify({error: String(e && e.stack || e)}) + '\n');
  }
}
await browser.close();
