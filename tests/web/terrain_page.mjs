// Opens the map page of an xyz pyramid in headless Chromium, served on the loopback by
// python3 -m http.server, and asks MapLibre the terrain's elevation at known points.
//   node terrain_page.mjs DIR POINTS.json SCREENSHOT.png
// POINTS.json: [{"lon": ..., "lat": ..., "elevation": ...}, ...]. Exits 0 when every answer is
// within 0.5 m, 1 when one is not or the page fails, 77 when Chromium is not found (skipped).
// Every wait is bounded; the server and the browser are stopped by their own handles.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import { createRequire } from 'node:module';

const [dir, pointsPath, screenshot] = process.argv.slice(2);
const points = JSON.parse(readFileSync(pointsPath, 'utf8'));
const tolerance = 0.5;

function onPath(name) {
    for (const folder of (process.env.PATH || '').split(delimiter)) {
        const candidate = join(folder, name);
        if (folder && existsSync(candidate)) return candidate;
    }
    return null;
}

const chromium = process.env.QUORLIN_CHROMIUM || onPath('chromium');
if (!chromium) {
    console.log('skipped: no chromium on PATH (scripts/install-deps.sh test installs it)');
    process.exit(77);
}
const require = createRequire(import.meta.url);
let playwright;
try {
    playwright = require(process.env.QUORLIN_PLAYWRIGHT || 'playwright-core');
} catch {
    console.log('skipped: playwright-core is not installed in web/ (scripts/install-deps.sh runs npm ci)');
    process.exit(77);
}

function withTimeout(promise, ms, what) {
    let timer;
    return Promise.race([
        promise,
        new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
    ]).finally(() => clearTimeout(timer));
}

// the server on a port of its own choosing, which it prints
function startServer() {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    const port = new Promise((resolve, reject) => {
        let seen = '';
        server.stdout.on('data', (chunk) => {
            seen += chunk;
            const match = /port (\d+)/.exec(seen);
            if (match) resolve(Number(match[1]));
        });
        server.on('exit', (code) => reject(new Error(`http.server ended with ${code}`)));
    });
    return { server, port: withTimeout(port, 10000, 'http.server') };
}

let failed = false;
const { server, port: portPromise } = startServer();
let browser = null;
try {
    const port = await portPromise;
    browser = await withTimeout(playwright.chromium.launch({
        executablePath: chromium,
        headless: true,
        args: ['--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update',
               '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
    }), 30000, 'chromium');
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await withTimeout(page.goto(`http://127.0.0.1:${port}/index.html`), 20000, 'index.html');
    await withTimeout(page.waitForFunction(() => window.map && window.map.loaded() && window.map.getTerrain()),
                      60000, 'the map with its terrain');
    // the 3-D view as the page opens it, once every tile in view is drawn
    await withTimeout(page.evaluate(() => new Promise((resolve) => {
        if (window.map.areTilesLoaded()) resolve(); else window.map.once('idle', resolve);
    })), 60000, 'the first view');
    await page.screenshot({ path: screenshot });
    for (const p of points) {
        const answer = await withTimeout(page.evaluate(async ([lon, lat]) => {
            const map = window.map;
            map.jumpTo({ center: [lon, lat], zoom: 16, pitch: 0, bearing: 0 });
            await new Promise((resolve) => {
                if (map.areTilesLoaded() && !map.isMoving()) resolve(); else map.once('idle', resolve);
            });
            return map.queryTerrainElevation([lon, lat]);
        }, [p.lon, p.lat]), 60000, `the elevation at ${p.lon},${p.lat}`);
        const ok = typeof answer === 'number' && Math.abs(answer - p.elevation) <= tolerance;
        console.log(`${ok ? 'ok  ' : 'FAIL'} ${p.lon.toFixed(6)},${p.lat.toFixed(6)}: tile ${p.elevation} m, map ${answer} m`);
        failed = failed || !ok;
    }
    if (errors.length) console.log(`page errors:\n  ${errors.join('\n  ')}`);
} catch (e) {
    console.log(`FAIL ${e.message}`);
    failed = true;
} finally {
    if (browser) await withTimeout(browser.close(), 20000, 'closing chromium').catch(() => {});
    server.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
