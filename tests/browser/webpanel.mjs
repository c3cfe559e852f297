// Drives the web control page in headless Chromium for the window tests.
//
//   node webpanel.mjs <base address>
//
// Reads one JSON request a line on standard input and answers each with one JSON line on
// standard output ({"ok": true, ...} or {"ok": false, "error": "..."}), so that the test that
// started it decides every step and checks the camera's side between two steps.
//
// Requests:
//   {"op": "open", "path": "/?id=5", "user": "u", "password": "p"}   a new browser context
//       (with the credentials when given) and a page at base + path: status, url, fields
//   {"op": "click", "button": "zoom+"}   clicks a button of the page as a person would and
//       waits for the page it requests: caption (before the click), url, fields
//       buttons: zoom-, zoom+, focus-, focus+, iris-, iris+, the pad by place (left-up, up,
//       right-up, left, stop, right, left-down, down, right-down), preset1 .. preset17, custom
//   {"op": "mode", "label": "Set"}       ticks the preset mode radio button with that label
//   {"op": "type", "field": "cp", "text": "42"}   empties a text field and types into it
//   {"op": "fields"}                     the fields as the page shows them now
//   {"op": "inspect"}                    what script may have done: dialogs seen, the global
//       the test's markup sets, the elements of the document by tag name
//   {"op": "screenshot", "file": "x.png"}
//   {"op": "quit"}
import { chromium } from 'playwright-core';
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { createInterface } from 'node:readline';

const base = process.argv[2];
if (!base) {
    console.error('usage: node webpanel.mjs <base address>');
    process.exit(2);
}

// Users' browsers live in different places: the one on PATH counts.
function findOnPath(name) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
        if (!dir)
            continue;
        const file = join(dir, name);
        try {
            accessSync(file, constants.X_OK);
            return file;
        } catch {
            // not here
        }
    }
    return null;
}

const executablePath = findOnPath('chromium');
if (!executablePath) {
    console.error('webpanel.mjs: no chromium on PATH');
    process.exit(3);
}

// The test gives up on a step long before this; it only keeps a lost run from hanging.
const stepTimeoutMs = 10000;
setTimeout(() => {
    console.error('webpanel.mjs: still running after two minutes, giving up');
    process.exit(4);
}, 120000).unref();

const browser = await chromium.launch({
    executablePath,
    headless: true,
    // This machine has no network but loopback: no background traffic, no updates.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
});

let context = null;
let page = null;
let dialogs = [];

const pad = {
    'left-up': [0, 0], 'up': [0, 1], 'right-up': [0, 2],
    'left': [1, 0], 'stop': [1, 1], 'right': [1, 2],
    'left-down': [2, 0], 'down': [2, 1], 'right-down': [2, 2],
};
const sideRows = { zoom: 'Zoom', focus: 'Focus', iris: 'Iris' };

// Buttons are found by where they stand and what they are labelled, not by what they call.
function locate(name) {
    let m = /^(zoom|focus|iris)([-+])$/.exec(name);
    if (m) {
        const row = page.locator('tr').filter({ has: page.locator(':scope > td', { hasText: new RegExp(`^${sideRows[m[1]]}$`) }) });
        return row.locator('input[type=button]').nth(m[2] === '-' ? 0 : 1);
    }
    if (name in pad) {
        const [r, c] = pad[name];
        // The pad is the table of command buttons whose first cell holds a button too.
        const table = page.locator('table').filter({ has: page.locator(':scope > tbody > tr:first-child > td:first-child > input.klaw') });
        return table.locator(`:scope > tbody > tr:nth-child(${r + 1}) > td:nth-child(${c + 1}) > input`);
    }
    m = /^preset([0-9]+)$/.exec(name);
    if (m)
        return page.locator('input.pres:not(#button_cp)').nth(Number(m[1]) - 1);
    if (name === 'custom')
        return page.locator('#button_cp');
    throw new Error(`no button named ${name}`);
}

async function fields() {
    return page.evaluate(() => {
        const form = document.getElementById('ptz_form');
        const named = (n) => form.querySelector(`[name="${n}"]`);
        const checked = form.querySelector('input[name="pm"]:checked');
        return {
            id: named('id').value,
            speed: named('speed').value,
            cp: named('cp').value,
            customCaption: document.getElementById('button_cp').value,
            pm: checked ? checked.value : null,
            search: window.location.search,
        };
    });
}

async function open(request) {
    if (context)
        await context.close();
    const options = {};
    if (request.user !== undefined)
        options.httpCredentials = { username: request.user, password: request.password ?? '' };
    context = await browser.newContext(options);
    page = await context.newPage();
    page.setDefaultTimeout(stepTimeoutMs);
    dialogs = [];
    page.on('dialog', async (dialog) => {
        dialogs.push(`${dialog.type()}: ${dialog.message()}`);
        await dialog.dismiss().catch(() => {});
    });
    // A refused login ends the navigation with an error, after the 401 came.
    let status = 0;
    page.on('response', (response) => {
        if (response.request().isNavigationRequest() && response.frame() === page.mainFrame())
            status = response.status();
    });
    const answer = {};
    try {
        await page.goto(base + request.path, { waitUntil: 'load' });
    } catch (error) {
        if (status === 0)
            throw error;
        answer.failed = String(error.message).split('\n')[0];
    }
    answer.status = status;
    answer.url = page.url();
    if (answer.status === 200 && (await page.locator('#ptz_form').count()) === 1)
        answer.fields = await fields();
    return answer;
}

async function click(request) {
    const button = locate(request.button);
    const caption = await button.getAttribute('value');
    // The click submits the form: the page comes again with every field in its address.
    const loaded = page.waitForNavigation({ waitUntil: 'load' });
    await button.click();
    const response = await loaded;
    return { caption, status: response ? response.status() : 0, url: page.url(), fields: await fields() };
}

// The radio buttons have their labels as the text that follows each.
async function mode(request) {
    const index = await page.evaluate((label) => {
        const radios = [...document.querySelectorAll('input[type=radio][name="pm"]')];
        return radios.findIndex((r) => r.nextSibling && r.nextSibling.textContent.trim().startsWith(label));
    }, request.label);
    if (index < 0)
        throw new Error(`no preset mode labelled ${request.label}`);
    await page.locator('input[type=radio][name="pm"]').nth(index).check();
    return { fields: await fields() };
}

async function type(request) {
    const field = page.locator(`#ptz_form input[name="${request.field}"]`);
    await field.fill('');
    await field.pressSequentially(request.text);
    return { fields: await fields() };
}

async function inspect() {
    const seen = await page.evaluate(() => ({
        global: window.__injected === undefined ? null : String(window.__injected),
        tags: [...document.getElementsByTagName('*')].map((e) => e.tagName.toLowerCase()).join(' '),
    }));
    return { dialogs, ...seen };
}

const handlers = {
    open,
    click,
    mode,
    type,
    fields: async () => ({ fields: await fields() }),
    inspect,
    screenshot: async (request) => {
        await page.screenshot({ path: request.file, fullPage: true });
        return {};
    },
};

const input = createInterface({ input: process.stdin, terminal: false });
for await (const line of input) {
    if (!line.trim())
        continue;
    let request;
    try {
        request = JSON.parse(line);
    } catch {
        process.stdout.write(JSON.stringify({ ok: false, error: `not JSON: ${line}` }) + '\n');
        continue;
    }
    if (request.op === 'quit')
        break;
    let answer;
    try {
        const handler = handlers[request.op];
        if (!handler)
            throw new Error(`unknown request ${request.op}`);
        answer = { ok: true, ...(await handler(request)) };
    } catch (error) {
        answer = { ok: false, error: String(error && error.message ? error.message : error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
