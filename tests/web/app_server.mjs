// A fresh qinghe-server with the demo data that serves the built web app at /app/
// (--web-dir), so that the app and the API share one origin.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createInterface } from 'node:readline';

export function startAppServer(serverBinary, webappDir, dataDir) {
  mkdirSync(dataDir, { recursive: true });
  const child = spawn(serverBinary, ['serve', '--port', '0', '--address', '127.0.0.1', '--data',
    dataDir, '--seed-demo-if-empty', '--dev-services', '--web-dir', webappDir, '--quiet'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = line.match(/listening on (http:\/\/[^/]+)\//);
      if (!m) return;
      resolve({
        base: m[1],
        stop() {
          return new Promise((done) => {
            if (child.exitCode !== null) {
              done();
              return;
            }
            child.once('exit', () => done());
            child.kill();
          });
        },
      });
    });
    child.on('exit', (code) => reject(new Error(`qinghe-server ended with ${code}`)));
  });
}
