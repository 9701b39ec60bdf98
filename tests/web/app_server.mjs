// A fresh demo qinghe-server with the web app beside it on one origin: the app's files from
// WEBAPP_DIR at /app/ (application/wasm for the program, as the browser wants), everything else
// passed on to the server.
import { spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, statSync } from 'node:fs';
import http from 'node:http';
import { extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.woff2': 'font/woff2', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function startServer(serverBinary, dataDir) {
  mkdirSync(dataDir, { recursive: true });
  const child = spawn(serverBinary, ['serve', '--port', '0', '--address', '127.0.0.1', '--data',
    dataDir, '--seed-demo-if-empty', '--dev-services', '--quiet'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = line.match(/listening on http:\/\/([^/:]+):(\d+)\//);
      if (m) resolve({ child, host: m[1], port: Number(m[2]) });
    });
    child.on('exit', (code) => reject(new Error(`qinghe-server ended with ${code}`)));
  });
}

export async function startAppServer(serverBinary, webappDir, dataDir) {
  const server = await startServer(serverBinary, dataDir);
  const front = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/app') {
      res.writeHead(301, { Location: '/app/' });
      res.end();
      return;
    }
    if (url.pathname.startsWith('/app/')) {
      const name = normalize(url.pathname.slice(5) || 'index.html').replace(/^(\.\.[/\\])+/, '');
      const file = join(webappDir, name);
      if (!existsSync(file) || !statSync(file).isFile()) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache' });
      createReadStream(file).pipe(res);
      return;
    }
    const upstream = http.request({ host: server.host, port: server.port, method: req.method,
      path: req.url, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => {
      res.writeHead(502);
      res.end();
    });
    req.pipe(upstream);
  });
  await new Promise((resolve) => front.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${front.address().port}`;
  return {
    base,
    async stop() {
      await new Promise((resolve) => front.close(resolve));
      server.child.kill();
    },
  };
}
