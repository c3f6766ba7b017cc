// End-to-end test of the web build in Chromium: the page loads with its progress bar, the start
// picture shows, Space and Return start the race, holding Up drives (the view moves), a gamepad
// (the Gamepad API stubbed in the page: one standard-mapping pad, plugged in while the race runs)
// drives with its right trigger and stops with its left, Escape opens the menu, Left and Right
// change the volume (saved in the browser), quitting fades to black and shows the page's
// play-again message, and the browser's console shows no error throughout. Also measures the
// load times (the first visit and again with the browser's cache, after Play again) and the frame
// rate while driving, named by the drawer the page chose and its threads.
//
// node e2e.mjs <web build folder> <files folder> <output folder>
//              [window|window-isolated|headless-gl|headless-cpu]
//   window:       Chromium as a desktop user starts it, a window on the display DISPLAY names,
//                 no flags for the GPU or software WebGL; the page picks its drawer as it would
//                 there (on a machine without a GPU: the CPU drawer, shown on a 2D canvas), and
//                 runs the build without threads;
//   window-isolated: the same, the page served cross-origin isolated (COOP and COEP headers):
//                 it runs the build with threads, the CPU drawer's bands drawn on the main
//                 thread and one worker (?workers=1);
//   headless-gl:  headless Chromium with software WebGL (SwiftShader), the page told to draw
//                 with WebGL (?renderer=gl), which keeps that path tested;
//   headless-cpu: the same browser, the page told to use the CPU drawer (?renderer=cpu), which
//                 then shows its frames through WebGL;
//   phone:        the same browser as a phone held sideways (915 x 412 CSS px at 2.6 device
//                 pixels each, touch, mobile), the page choosing its drawer: played by touch
//                 alone (see phoneRun), then turned upright, then offline.
// Writes its screenshots and web-figures.txt into the output folder; exit status 0 on success.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [buildDir, filesDir, outDir, mode = 'headless-gl'] = process.argv.slice(2);
const modes = ['window', 'window-isolated', 'headless-gl', 'headless-cpu', 'phone'];
if (!buildDir || !filesDir || !outDir || !modes.includes(mode)) {
    console.error('usage: node e2e.mjs <web build folder> <files folder> <output folder> ' +
                  '[' + modes.join('|') + ']');
    process.exit(2);
}
const windowed = mode.startsWith('window');
const isolated = mode === 'window-isolated';
if (windowed && !process.env.DISPLAY) {
    console.error('FAIL  the window run needs a display (DISPLAY is not set)');
    process.exit(1);
}
fs.mkdirSync(outDir, {recursive: true});
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.data': 'application/octet-stream', '.jpg': 'image/jpeg', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

// The build folder, and the start picture from files/ to compare the canvas with; served as a
// static host serves files (their times, checked again on each visit), cross-origin isolated
// when the run asks for it.
function serve() {
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        let file = url.pathname === '/' ? '/index.html' : url.pathname;
        const root = file.startsWith('/test-files/') ? filesDir : buildDir;
        file = path.join(root, path.normalize(file.replace(/^\/test-files\//, '/')));
        fs.readFile(file, (error, bytes) => {
            if (error) {
                response.writeHead(404);
                response.end();
                return;
            }
            const headers = {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Cache-Control': 'no-cache',
                'Last-Modified': fs.statSync(file).mtime.toUTCString(),
            };
            if (isolated) {
                headers['Cross-Origin-Opener-Policy'] = 'same-origin';
                headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
            }
            if (request.headers['if-modified-since'] === headers['Last-Modified']) {
                response.writeHead(304, headers);
                response.end();
                return;
            }
            response.writeHead(200, {...headers, 'Content-Length': bytes.length});
            response.end(bytes);
        });
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const failures = [];
function check(ok, what) {
    console.log((ok ? 'ok    ' : 'FAIL  ') + what);
    if (!ok) {
        failures.push(what);
    }
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

const server = await serve();
const base = `http://127.0.0.1:${server.address().port}/`;
const profile = fs.mkdtempSync(path.join(outDir, 'profile-'));
// Flags that keep the test browser quiet and self-contained; none of them touches the GPU.
const quiet = [
    '--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage',
    '--window-size=1024,768',
];
const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: !windowed,
    userDataDir: profile,
    defaultViewport: {width: 1024, height: 768},
    args: windowed ? quiet : [...quiet, '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
const asked = {'window': '', 'window-isolated': '', 'headless-gl': 'gl', 'headless-cpu': 'cpu',
               'phone': ''}[mode];
// The isolated page asks for one worker: by itself it leaves one core to the browser and one to
// the game, so on two cores it would draw on the main thread alone and leave the workers untested.
const address = asked ? '?renderer=' + asked : isolated ? '?workers=1' : '';
const figures = [];
let status = 1;

// The mean difference per colour channel of two pictures (data or page addresses) inside rect
// of the game's 1024 x 768 screen, worked out in the page.
const comparePictures = (page, a, b, rect) => page.evaluate(async (a, b, rect) => {
    const pixels = async url => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = 1024;
        canvas.height = 768;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0, 1024, 768);
        return context.getImageData(rect[0], rect[1], rect[2], rect[3]).data;
    };
    const p = await pixels(a);
    const q = await pixels(b);
    let sum = 0;
    for (let i = 0; i < p.length; i += 4) {
        sum += Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]);
    }
    return sum / (p.length / 4 * 3);
}, a, b, rect);

async function desktopRun() {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', message => {
        if (message.type() === 'error') {
            errors.push(message.text());
        }
    });
    page.on('pageerror', error => errors.push(String(error)));
    page.on('requestfailed', request => errors.push('request failed: ' + request.url()));
    const client = await page.target().createCDPSession();
    await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: outDir});

    // The page's gamepads: one standard pad, unplugged until the test plugs it in.
    await page.evaluateOnNewDocument(() => {
        const button = () => ({pressed: false, touched: false, value: 0});
        window.testPad = {
            id: 'Sabulor test pad', index: 0, connected: false, mapping: 'standard',
            timestamp: 0, axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, button),
        };
        window.setTestPadButton = (index, value) => {
            window.testPad.buttons[index] = {pressed: value > 0.5, touched: value > 0, value};
            window.testPad.timestamp = performance.now();
        };
        navigator.getGamepads = () => [window.testPad.connected ? window.testPad : null];
    });

    // The progress bar's values as the page saw them.
    await page.evaluateOnNewDocument(() => {
        window.progressSeen = [];
        const timer = setInterval(() => {
            const bar = document.getElementById('progress');
            const panel = document.getElementById('loading');
            if (bar && panel && !panel.classList.contains('hidden')) {
                window.progressSeen.push(bar.value / bar.max);
            }
        }, 5);
        window.addEventListener('load', () => setTimeout(() => clearInterval(timer), 5000));
    });

    // A key pressed and let go; the game reads the keyboard once a frame, so two taps of one key
    // within a frame count once: each tap waits for a few frames.
    const tap = async key => {
        await page.keyboard.press(key);
        const frames = await page.evaluate(() => Module._sabulor_frames_flipped()) + 3;
        await page.waitForFunction(n => Module._sabulor_frames_flipped() > n, {}, frames);
    };

    await page.goto(base + address, {waitUntil: 'load'});
    await page.waitForFunction(
        () => performance.getEntriesByName('sabulor-first-picture').length > 0, {timeout: 30000});
    const firstPicture = await page.evaluate(
        () => performance.getEntriesByName('sabulor-first-picture')[0].startTime);
    // The page shows the start picture while the game loads; the game's first frame (the same
    // picture) replaces it.
    const gameFrame = () => page.waitForFunction(
        () => performance.getEntriesByName('sabulor-game-first-frame').length > 0, {timeout: 30000})
        .then(() => page.evaluate(
            () => performance.getEntriesByName('sabulor-game-first-frame')[0].startTime));
    const earlyShot = path.join(outDir, '1-start-picture-early.png');
    await page.screenshot({path: earlyShot});
    const firstGameFrame = await gameFrame();
    const progress = await page.evaluate(() => window.progressSeen);
    check(progress.some(v => v > 0 && v < 1), 'the progress bar moves while the files load');
    // The drawer the page chose: in the window as this machine gives it, headless as asked.
    const drawer = await page.evaluate(() => Module.sabulorDrawer || 'none');
    // The build the page loaded and the threads its CPU drawer draws with.
    const [build, threads, pageIsolated] = await page.evaluate(
        () => [sabulorBuild, Module.sabulorDrawingThreads || 0, self.crossOriginIsolated === true]);
    check(pageIsolated === isolated && build === (isolated ? 'index-mt' : 'index'),
        `the page ${isolated ? 'is' : 'is not'} cross-origin isolated and runs the build ` +
        `${isolated ? 'with' : 'without'} threads: ${build}`);
    if (drawer === 'CPU') {
        check(threads === (isolated ? 2 : 1), `the CPU drawer draws with ${threads} thread(s)`);
    }
    const drawerName = drawer === 'CPU' ?
        `CPU drawer, ${threads === 1 ? 'one thread' : threads + ' threads'}` : 'WebGL drawer';
    const browserName = windowed ?
        `Chromium in a window, no flags${isolated ? ', cross-origin isolated' : ''}` :
        'headless Chromium, software WebGL';
    const run = `${drawerName}, ${browserName}`;
    figures.push(`drawer chosen (${browserName}${asked ? ', ?renderer=' + asked : ''}): ${drawerName}`);
    if (asked === 'gl') {
        check(drawer === 'OpenGL', 'the page draws with WebGL when asked: ' + drawer);
    } else if (asked === 'cpu') {
        check(drawer === 'CPU', 'the page draws with the CPU drawer when asked: ' + drawer);
    } else {
        check(drawer !== 'none', 'the page found a drawer: ' + drawer);
    }
    figures.push(`page load to start picture, first visit (${run}): ${Math.round(firstPicture)} ms`);
    figures.push(`page load to the game's first frame, first visit (${run}): ${Math.round(firstGameFrame)} ms`);

    // Pixel comparisons run in the page: mean absolute difference per channel (0..255) over a
    // rectangle of the game's screen (the canvas fills the 1024 x 768 page).
    const shot = async name => {
        const file = path.join(outDir, name + '.png');
        await page.screenshot({path: file});
        return 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
    };
    // A quicker picture, for a sequence that must catch several frames of a fade (a windowed
    // browser's PNG takes long).
    const quickShot = async () => 'data:image/jpeg;base64,' +
        await page.screenshot({type: 'jpeg', quality: 90, optimizeForSpeed: true, encoding: 'base64'});
    const compare = (a, b, rect) => comparePictures(page, a, b, rect);
    const brightness = (a, rect) => compare(a, 'data:image/png;base64,' + blackPng, rect);
    const whole = [0, 0, 1024, 768];

    // A black picture to measure brightness against.
    const blackPng = await page.evaluate(() => {
        const canvas = document.createElement('canvas');
        canvas.width = 1024;
        canvas.height = 768;
        canvas.getContext('2d').fillRect(0, 0, 1024, 768);
        return canvas.toDataURL('image/png').split(',')[1];
    });

    await sleep(300);
    const start = await shot('1-start-picture');
    const startDifference = await compare(start, base + 'test-files/start.jpg', whole);
    check(startDifference < 12, `the start picture shows (difference ${startDifference.toFixed(1)})`);
    // As soon as the page says so, while the game may still be loading.
    const early = 'data:image/png;base64,' + fs.readFileSync(earlyShot).toString('base64');
    const earlyDifference = await compare(early, base + 'test-files/start.jpg', whole);
    check(earlyDifference < 12,
        `the start picture shows at once (difference ${earlyDifference.toFixed(1)})`);

    // Space leaves the start screen: the race scene under the open menu. Sound runs from the
    // first key press at the latest (browsers hold it back until then).
    await page.keyboard.press('Space');
    await sleep(2500);
    const audio = await page.evaluate(
        () => typeof AL !== 'undefined' && AL.currentCtx ? AL.currentCtx.audioCtx.state : 'none');
    check(audio === 'running', 'sound runs after the first key press: ' + audio);
    const menu = await shot('2-menu-at-start');
    check(await compare(menu, start, whole) > 20, 'Space leaves the start picture for the menu');

    // Return on the first entry starts the race, fading in from black (a number of frames).
    await page.keyboard.press('Enter');
    const fadeFrames = await page.evaluate(() => Module._sabulor_frames_flipped()) + 80;
    await page.waitForFunction(n => Module._sabulor_frames_flipped() > n, {timeout: 30000},
        fadeFrames);
    const standing = await shot('3-race-standing');
    // The landscape above the cockpit, under the lap panel (whose clock runs once the car moves).
    const view = [0, 175, 1024, 225];
    check(await compare(standing, menu, [100, 150, 470, 540]) > 10,
        'Return starts the race (the menu is gone)');
    await sleep(500);
    const standingStill = await shot('3-race-standing-later');
    const stillPad = await compare(standingStill, standing, view);

    // A gamepad plugged in: its right trigger drives, its left trigger stops the car again.
    await page.evaluate(() => {
        window.testPad.connected = true;
        window.setTestPadButton(7, 1);
    });
    await sleep(2000);
    const padDriving = await shot('4-pad-driving');
    const padMoved = await compare(padDriving, standingStill, view);
    check(padMoved > 3 * stillPad + 5,
        `the gamepad's right trigger drives (difference ${padMoved.toFixed(1)}, standing ${stillPad.toFixed(1)})`);
    // The left trigger held until two pictures half a second apart show the car standing (the
    // brake also holds it on a slope); let go after them.
    await page.evaluate(() => {
        window.setTestPadButton(7, 0);
        window.setTestPadButton(6, 1);
    });
    await sleep(3000);
    let stopped = null;
    let standingLater = null;
    let still = 255;
    for (let i = 0; i < 12 && !(still < 3 * stillPad + 5); ++i) {
        stopped = await shot('4-pad-stopped');
        await sleep(500);
        standingLater = await shot('4-pad-stopped-later');
        still = await compare(standingLater, stopped, view);
    }
    await page.evaluate(() => window.setTestPadButton(6, 0));
    check(still < 3 * stillPad + 5, `the gamepad's left trigger stops the car (difference ${still.toFixed(1)})`);

    // Holding Up drives: the view moves far more than while standing; the frame rate is measured
    // meanwhile.
    await page.keyboard.down('ArrowUp');
    const counters = () => page.evaluate(
        () => [Module._sabulor_frames_flipped(), Module._sabulor_work_ms(), performance.now(),
               Module._sabulor_draw_ms(), Module._sabulor_present_ms()]);
    const before = await counters();
    await sleep(4000);
    const after = await counters();
    const frames = after[0] - before[0];
    const fps = frames * 1000 / (after[2] - before[2]);
    // The game's time at each frame on the browser's thread: until the flip (its update, and the
    // drawing of full queues), then at the flip the drawing still to do and the showing.
    const perFrame = i => (after[i] - before[i]) / Math.max(frames, 1);
    const [updateMs, drawMs, showMs] = [perFrame(1), perFrame(3), perFrame(4)];
    const driving = await shot('4-race-driving');
    await page.keyboard.up('ArrowUp');
    const moved = await compare(driving, standingLater, view);
    // A standing view still changes a little (swaying palms, a late frame), up to about 12 on a
    // slow software WebGL; driving changes it by 30 to 50. The margin is absolute: three times
    // a noisy standing figure asked for more than a drive on a busy machine gives.
    check(moved > still + 15,
        `holding Up moves the view (difference ${moved.toFixed(1)}, standing ${still.toFixed(1)})`);
    figures.push(`frame rate while driving (${run}): ${fps.toFixed(1)} fps`);
    figures.push(`game's own work per frame while driving (${run}): ` +
        `${(updateMs + drawMs + showMs).toFixed(1)} ms (until the flip ${updateMs.toFixed(1)}, ` +
        `drawing at the flip ${drawMs.toFixed(1)}, showing ${showMs.toFixed(1)})`);

    // F12: the screenshot arrives as a download named as on the desktop.
    const shots = () => fs.readdirSync(outDir).filter(f => /^scrnsht_\d{14}(_\d+)?\.jpg$/.test(f));
    const earlier = shots();
    await tap('F12');
    let downloaded = [];
    for (let i = 0; i < 50 && downloaded.length === 0; ++i) {
        await sleep(100);
        downloaded = shots().filter(f => !earlier.includes(f));
    }
    check(downloaded.length === 1, 'F12 downloads the screenshot ' + (downloaded[0] || ''));

    // Escape opens the menu over the dimmed view.
    await tap('Escape');
    await sleep(800);
    const paused = await shot('5-menu-after-escape');
    check(await compare(paused, driving, [100, 150, 470, 540]) > 10, 'Escape opens the menu');

    // The volume entry: its bar (x 600..856 at 75 of 100 filled to x 792) shrinks by two
    // steps with Left and grows back with Right.
    await tap('ArrowDown');
    await sleep(400);
    const volume75 = await shot('6-volume-75');
    await tap('ArrowLeft');
    await tap('ArrowLeft');
    await sleep(400);
    const volume55 = await shot('6-volume-55');
    const barEnd = [748, 300, 40, 100];  // filled at 75, empty at 55
    const barStart = [610, 300, 120, 100];  // filled at both
    const shrunk = await compare(volume55, volume75, barEnd);
    const kept = await compare(volume55, volume75, barStart);
    check(shrunk > 20 && kept < 8,
        `Left shortens the volume bar (end ${shrunk.toFixed(1)}, start ${kept.toFixed(1)})`);
    await tap('ArrowRight');
    await sleep(400);
    const volume65 = await shot('6-volume-65');
    const grown = await compare(volume65, volume55, [745, 300, 18, 100]);
    check(grown > 8, `Right lengthens the volume bar (difference ${grown.toFixed(1)})`);
    // The changed setting reached the browser's storage.
    await sleep(1000);
    const stored = await page.evaluate(() => new Promise(resolve => {
        const request = indexedDB.open('/home/web_user/.config/sabulor');
        request.onerror = () => resolve([]);
        request.onsuccess = () => {
            const db = request.result;
            const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
            keys.onsuccess = () => resolve(keys.result.map(String));
            keys.onerror = () => resolve([]);
        };
    }));
    check(stored.some(key => key.startsWith('/home/web_user/.config/sabulor/') && !key.endsWith('/sabulor')),
        'the settings are kept in the browser: ' + stored.join(', '));

    // Quit (entry 4): the fade to black, then the page's message with its button.
    await tap('ArrowDown');
    await tap('ArrowDown');
    await sleep(300);
    await page.keyboard.press('Enter');
    // Pictures until the message shows; the last one taken before it shows the end of the fade.
    const isEnded = () => page.evaluate(
        () => !document.getElementById('ended').classList.contains('hidden'));
    const right = [640, 0, 384, 768];  // the view beside the menu's captions
    const lit = await brightness(volume65, right);
    let fading = null;
    const levels = [];  // brightness of each picture taken before the end
    const quitAt = Date.now();
    while (Date.now() - quitAt < 30000) {
        const picture = await quickShot();
        if (await isEnded()) {
            break;
        }
        fading = picture;
        levels.push(await brightness(picture, right));
    }
    check(await isEnded(), 'quitting ends the game');
    if (fading !== null) {
        fs.writeFileSync(path.join(outDir, '7-faded.jpg'), Buffer.from(fading.split(',')[1], 'base64'));
    }
    // The pictures darken one after another, and the last one before the end is at most half
    // as bright as the menu. How far into the fade that last picture falls depends on how long
    // a screenshot takes on a busy machine (one took a quarter of the fade), so no nearer black
    // is asked for; the black page after the end is checked below.
    const darkening = levels.length >= 3 && levels.every((v, i) => i === 0 || v <= levels[i - 1] + 2);
    const dark = levels.length > 0 ? levels[levels.length - 1] : 255;
    check(darkening && dark < lit * 0.5,
        `the game fades to black before it ends (brightness ${lit.toFixed(1)} -> ` +
        levels.map(v => v.toFixed(1)).join(' -> ') + ')');
    const ended = await shot('8-ended');
    check(await brightness(ended, [0, 0, 1024, 200]) < 1, 'the ended game leaves a black page');
    const text = await page.evaluate(() => document.getElementById('ended').innerText);
    check(/Play again/.test(text), 'the page shows the play-again message');
    // Play again loads the page once more, from the browser's cache.
    await page.click('#again');
    await page.waitForFunction(
        () => performance.getEntriesByName('sabulor-first-picture').length > 0, {timeout: 30000});
    check(true, 'Play again starts the game again');
    const againPicture = await page.evaluate(
        () => performance.getEntriesByName('sabulor-first-picture')[0].startTime);
    const againGameFrame = await gameFrame();
    figures.push(`page load to start picture, again from the cache (${run}): ${Math.round(againPicture)} ms`);
    figures.push(`page load to the game's first frame, again from the cache (${run}): ${Math.round(againGameFrame)} ms`);

    check(errors.length === 0, 'no error in the browser console' +
        (errors.length ? ': ' + errors.join(' | ') : ''));
}

// A phone held sideways: touch alone starts the race from the start picture and the menu
// (a tap chooses an entry, a second tap on it acts), the throttle and then a steering button
// held together drive and turn, the pause button pauses and goes on, the options screen changes
// a row by taps; upright, the page asks to turn the phone; the manifest and the service worker
// are there, and offline the page starts again from the service worker's cache and drives.
async function phoneRun() {
    const landscape = {width: 915, height: 412, deviceScaleFactor: 2.6, isMobile: true,
                       hasTouch: true, isLandscape: true};
    const page = await browser.newPage();
    await page.setViewport(landscape);
    const errors = [];
    page.on('console', message => {
        if (message.type() === 'error') {
            errors.push(message.text());
        }
    });
    page.on('pageerror', error => errors.push(String(error)));
    const client = await page.target().createCDPSession();
    const frames = () => page.evaluate(() => Module._sabulor_frames_flipped());
    const waitFrames = async n => {
        const until = await frames() + n;
        await page.waitForFunction(m => Module._sabulor_frames_flipped() > m, {timeout: 30000}, until);
    };

    // Fingers on the screen, by id: each of CDP's touch events lists every finger still down,
    // a finger missing from it is lifted; the last one is lifted by an empty touchEnd.
    const fingers = new Map();
    const sendTouch = type => client.send('Input.dispatchTouchEvent', {
        type, touchPoints: [...fingers.entries()].map(([id, [x, y]]) => ({x, y, id})),
    });
    const press = async (id, [x, y]) => {
        fingers.set(id, [x, y]);
        await sendTouch('touchStart');
    };
    const lift = async id => {
        fingers.delete(id);
        await sendTouch(fingers.size > 0 ? 'touchMove' : 'touchEnd');
    };
    // A short tap, then a few frames for the game to read it.
    const tapAt = async point => {
        await press(99, point);
        await sleep(60);
        await lift(99);
        await waitFrames(4);
    };
    const centreOf = selector => page.evaluate(selector => {
        const r = document.querySelector(selector).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
    }, selector);
    // A point of the game's 1024 x 768 screen on the page.
    const canvasRect = () => page.evaluate(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return {x: r.left, y: r.top, width: r.width, height: r.height};
    });
    const onScreen = async (x, y) => {
        const r = await canvasRect();
        return [r.x + x * r.width / 1024, r.y + y * r.height / 768];
    };
    // The game's picture alone (the canvas), and the whole page as the player sees it.
    const shot = async name => {
        const file = path.join(outDir, name + '.png');
        await page.screenshot({path: file, clip: await canvasRect()});
        return 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
    };
    const pageShot = name => page.screenshot({path: path.join(outDir, name + '.png')});
    const compare = (a, b, rect) => comparePictures(page, a, b, rect);
    const view = [0, 175, 1024, 225];
    const menuArea = [100, 150, 470, 540];

    await page.goto(base, {waitUntil: 'load'});
    await page.waitForFunction(
        () => performance.getEntriesByName('sabulor-game-first-frame').length > 0, {timeout: 60000});
    const drawer = await page.evaluate(() => Module.sabulorDrawer || 'none');
    const threads = await page.evaluate(() => Module.sabulorDrawingThreads || 0);
    const drawerName = drawer === 'CPU' ?
        `CPU drawer, ${threads === 1 ? 'one thread' : threads + ' threads'}` : 'WebGL drawer';
    const run = `${drawerName}, headless Chromium as a phone, 915 x 412 CSS px at 2.6`;
    figures.push(`drawer chosen (headless Chromium as a phone): ${drawerName}`);

    // The picture fills the height; the touch controls wait for the first touch.
    const rect = await canvasRect();
    check(Math.abs(rect.height - 412) < 1 && Math.abs(rect.width - 412 * 4 / 3) < 1,
        `the picture fills the phone's height (${rect.width.toFixed(0)} x ${rect.height.toFixed(0)})`);
    const touchShown = () => page.evaluate(
        () => getComputedStyle(document.getElementById('touch')).display !== 'none');
    check(!await touchShown(), 'no touch controls before the first touch');
    await sleep(300);
    const start = await shot('phone-1-start');
    await pageShot('phone-1-start-page');

    // A tap on the start picture: the race scene under the menu, the touch controls beside it.
    await tapAt(await onScreen(512, 384));
    await sleep(1500);
    const menu = await shot('phone-2-menu');
    check(await compare(menu, start, [0, 0, 1024, 768]) > 20, 'a tap leaves the start picture for the menu');
    check(await touchShown(), 'the first touch shows the touch controls');
    const sizes = await page.evaluate(() => [...document.querySelectorAll('.touch-button')].map(b => {
        const r = b.getBoundingClientRect();
        return [b.id || b.textContent, Math.round(r.width), Math.round(r.height), r.left, r.right];
    }));
    check(sizes.length >= 9 && sizes.every(([, w, h]) => w >= 48 && h >= 48),
        'every touch control is at least 48 CSS px: ' + sizes.map(s => `${s[0]} ${s[1]}x${s[2]}`).join(', '));
    check(sizes.every(([, , , left, right]) => right <= rect.x + 1 || left >= rect.x + rect.width - 1),
        'the touch controls are in the bars beside the picture');

    // Tap the volume entry: chosen (its bar shows), not acted on; then the first entry twice:
    // chosen, then started.
    await tapAt(await onScreen(300, 350));
    await sleep(300);
    const volumeChosen = await shot('phone-2-menu-volume');
    check(await compare(volumeChosen, menu, [600, 290, 256, 120]) > 10,
        'a tap on the volume entry chooses it (its bar shows)');
    await tapAt(await onScreen(300, 200));
    await sleep(300);
    const startChosen = await shot('phone-2-menu-start');
    const bar = [600, 290, 256, 120];
    check(await compare(startChosen, volumeChosen, bar) > 10,
        'a tap on the start entry chooses it (the volume bar goes), the menu stays');
    await tapAt(await onScreen(300, 200));
    await waitFrames(80);
    const standing = await shot('phone-3-race-standing');
    check(await compare(standing, startChosen, menuArea) > 10, 'a second tap on the start entry starts the race');
    await sleep(500);
    const standingLater = await shot('phone-3-race-standing-later');
    const still = await compare(standingLater, standing, view);

    // The throttle held: the car drives (the frame rate measured meanwhile); then a steering
    // button held with it, both at once.
    const throttle = await centreOf('#touch-throttle');
    const left = await centreOf('#touch-steer-left');
    await press(1, throttle);
    const counters = () => page.evaluate(() => [Module._sabulor_frames_flipped(), performance.now()]);
    const before = await counters();
    await sleep(3000);
    const after = await counters();
    const fps = (after[0] - before[0]) * 1000 / (after[1] - before[1]);
    const driving = await shot('phone-4-driving');
    const moved = await compare(driving, standingLater, view);
    check(moved > still + 15,
        `holding the throttle drives (difference ${moved.toFixed(1)}, standing ${still.toFixed(1)})`);
    await press(2, left);
    await sleep(150);
    const bothHeld = await page.evaluate(() =>
        ['touch-throttle', 'touch-steer-left'].every(id => document.getElementById(id).classList.contains('held')));
    check(bothHeld, 'the throttle and a steering button are held at once');
    await sleep(1500);
    const turning = await shot('phone-4-turning');
    await pageShot('phone-4-race-touch-controls');
    const turned = await compare(turning, driving, view);
    check(turned > still + 15, `throttle and steering held together change the view (difference ${turned.toFixed(1)})`);
    await lift(2);
    await lift(1);
    const canvasPixels = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
    check(canvasPixels[0] <= 1024 && canvasPixels[1] <= 768,
        `the phone's picture is drawn at most at the game's own size (${canvasPixels.join(' x ')})`);
    figures.push(`frame rate while driving (${run}, drawn at ${canvasPixels.join(' x ')}): ` +
        `${fps.toFixed(1)} fps`);

    // Pause by touch: the view stands still with the throttle held; the same button goes on.
    await tapAt(await centreOf('#touch-pause'));
    await press(1, throttle);
    await sleep(400);
    const paused = await shot('phone-5-paused');
    await sleep(800);
    const pausedLater = await shot('phone-5-paused-later');
    await lift(1);
    const pausedMoved = await compare(pausedLater, paused, view);
    check(pausedMoved < still + 5, `the pause button pauses (difference ${pausedMoved.toFixed(1)})`);
    await tapAt(await centreOf('#touch-pause'));
    await press(1, throttle);
    await sleep(1200);
    const resumed = await shot('phone-5-resumed');
    await lift(1);
    const resumedMoved = await compare(resumed, pausedLater, view);
    check(resumedMoved > still + 15, `the pause button again goes on (difference ${resumedMoved.toFixed(1)})`);

    // The options by touch: the menu button, the foot line's OPTIONS, a tap on the camera row
    // chooses it, a tap right of its value's middle steps it (cockpit to chase), kept.
    await tapAt(await centreOf('[data-pad="6"]'));
    await sleep(500);
    await tapAt(await onScreen(570, 705));  // "F3 OPTIONS" on the menu's foot line
    await sleep(500);
    const options = await shot('phone-6-options');
    await pageShot('phone-6-options-page');
    const cameraRow = 200 + 6 * 52;  // the row's text ends at this line
    await tapAt(await onScreen(300, cameraRow - 13));
    await sleep(300);
    const cameraChosen = await shot('phone-6-options-camera');
    check(await compare(cameraChosen, options, [120, cameraRow - 30, 300, 34]) > 5,
        'a tap on the camera row chooses it');
    await tapAt(await onScreen(820, cameraRow - 13));
    await sleep(300);
    const cameraChanged = await shot('phone-6-options-camera-changed');
    check(await compare(cameraChanged, cameraChosen, [520, cameraRow - 30, 400, 34]) > 5,
        'a tap on the right of the value changes it');
    await sleep(1500);
    const settings = await page.evaluate(() => new Promise(resolve => {
        const request = indexedDB.open('/home/web_user/.config/sabulor');
        request.onerror = () => resolve('');
        request.onsuccess = () => {
            const get = request.result.transaction('FILE_DATA').objectStore('FILE_DATA')
                .get('/home/web_user/.config/sabulor/settings.ini');
            get.onsuccess = () => resolve(get.result ? new TextDecoder().decode(get.result.contents) : '');
            get.onerror = () => resolve('');
        };
    }));
    check(/camera = chase/.test(settings), 'the changed row is kept: ' +
        (settings.match(/camera = \w+/) || ['no camera line'])[0]);
    // Left of the value's middle steps it back (chase to cockpit, the view the drives below
    // compare).
    await tapAt(await onScreen(560, cameraRow - 13));
    await sleep(300);
    const cameraBack = await shot('phone-6-options-camera-back');
    check(await compare(cameraBack, cameraChosen, [520, cameraRow - 30, 400, 34]) < 5,
        'a tap on the left of the value changes it back');
    await tapAt(await centreOf('[data-pad="6"]'));  // back to the menu

    // Upright: the page asks to turn the phone.
    await page.setViewport({...landscape, width: 412, height: 915, isLandscape: false});
    await sleep(500);
    const turn = await page.evaluate(() => {
        const notice = document.getElementById('turn');
        return getComputedStyle(notice).display !== 'none' ? notice.innerText : '';
    });
    await pageShot('phone-7-portrait');
    check(/turn your device/.test(turn), 'an upright phone is asked to turn: ' + JSON.stringify(turn));
    await page.setViewport(landscape);
    await sleep(300);
    check(await page.evaluate(() => getComputedStyle(document.getElementById('turn')).display === 'none'),
        'sideways again, the notice is gone');

    // Installable: the manifest's fields, its icons, a service worker that controls the page.
    const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        const response = await fetch(link.href);
        const json = await response.json();
        const icons = await Promise.all(json.icons.map(async icon => {
            const r = await fetch(new URL(icon.src, link.href));
            return [icon.sizes, r.ok && (await r.blob()).type];
        }));
        return {json, icons};
    });
    const m = manifest.json;
    check(m.name === 'Sabulor' && m.display === 'fullscreen' && m.orientation === 'landscape' &&
          m.start_url && manifest.icons.some(([sizes, type]) => sizes === '512x512' && type === 'image/png'),
        `the manifest: ${m.name}, ${m.display}, ${m.orientation}, icons ` +
        manifest.icons.map(([sizes, type]) => `${sizes} ${type}`).join(', '));
    const worker = await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.ready;
        for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) {
            await new Promise(resolve => setTimeout(resolve, 100));
        }
        let bytes = 0;
        let count = 0;
        for (const name of await caches.keys()) {
            const cache = await caches.open(name);
            for (const request of await cache.keys()) {
                bytes += (await (await cache.match(request)).blob()).size;
                ++count;
            }
        }
        return {state: registration.active && registration.active.state,
                controlled: !!navigator.serviceWorker.controller, bytes, count};
    });
    check(worker.state === 'activated' && worker.controlled && worker.count > 0,
        `a service worker is registered and controls the page (${worker.state}, ` +
        `${worker.count} files kept)`);
    figures.push(`bytes kept by the service worker: ${worker.bytes} in ${worker.count} files`);

    // Offline: the page starts again from the cache, and drives.
    await page.setOfflineMode(true);
    await page.reload({waitUntil: 'load'});
    await page.waitForFunction(
        () => performance.getEntriesByName('sabulor-game-first-frame').length > 0, {timeout: 60000});
    const [offlinePicture, offlineFrame] = await page.evaluate(() => [
        performance.getEntriesByName('sabulor-first-picture')[0].startTime,
        performance.getEntriesByName('sabulor-game-first-frame')[0].startTime]);
    figures.push(`reload to start picture, offline (${run}): ${Math.round(offlinePicture)} ms`);
    figures.push(`reload to the game's first frame, offline (${run}): ${Math.round(offlineFrame)} ms`);
    await sleep(300);
    await shot('phone-8-offline-start');
    await tapAt(await onScreen(512, 384));
    await sleep(1500);
    await tapAt(await onScreen(300, 200));
    await waitFrames(80);
    const offlineStanding = await shot('phone-8-offline-standing');
    await press(1, await centreOf('#touch-throttle'));
    await sleep(3000);
    const offlineDriving = await shot('phone-8-offline-driving');
    await lift(1);
    const offlineMoved = await compare(offlineDriving, offlineStanding, view);
    check(offlineMoved > still + 15, `offline, the game starts from the cache and drives (difference ${offlineMoved.toFixed(1)})`);
    await page.setOfflineMode(false);

    // A visit after a new version came says "updated" (the last visit's version, as the page
    // keeps it, made older).
    const version = await page.evaluate(() => localStorage.getItem('sabulor-version'));
    check(/^[0-9a-f]{16}$/.test(version || ''), 'the page keeps the version it ran: ' + version);
    await page.evaluate(() => localStorage.setItem('sabulor-version', '0000000000000000'));
    await page.reload({waitUntil: 'load'});
    const updated = await page.waitForFunction(
        () => !document.getElementById('updated').classList.contains('hidden') &&
              document.getElementById('updated').innerText, {timeout: 30000})
        .then(handle => handle.jsonValue()).catch(() => '');
    check(updated === 'updated', 'a new version says "updated": ' + JSON.stringify(updated));
    await page.waitForFunction(
        () => performance.getEntriesByName('sabulor-game-first-frame').length > 0, {timeout: 60000});

    check(errors.length === 0, 'no error in the browser console' +
        (errors.length ? ': ' + errors.join(' | ') : ''));
}

try {
    if (mode === 'phone') {
        await phoneRun();
    } else {
        await desktopRun();
    }
    status = failures.length === 0 ? 0 : 1;
} catch (error) {
    console.error('FAIL  ' + (error && error.stack ? error.stack : error));
} finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, {recursive: true, force: true});
}
fs.writeFileSync(path.join(outDir, 'web-figures.txt'), figures.join('\n') + '\n');
console.log(figures.join('\n'));
process.exit(status);
