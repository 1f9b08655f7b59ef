// The test server serves what is deployed and nothing else, with the headers of _headers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { headersFor, parseHeadersFile, startServer } from '../server.mjs';

const WEB_ROOT = fileURLToPath(new URL('../..', import.meta.url));

const HEADERS_FILE = `# a comment line
/*
  X-Everywhere: one
  X-Repeated: first

/data/*
  X-Data: two
  X-Repeated: second
`;

// Every file the fixture site has, deployed or not; "->" marks a symbolic link.
const FILES = {
  '_headers': HEADERS_FILE,
  'index.html': '<p>index</p>',
  'my-pc.html': '<p>report</p>',
  'styles.css': 'p{}',
  'favicon.svg': '<svg xmlns="http://www.w3.org/2000/svg"/>',
  'src/app.js': 'export {};',
  'src/deep/more.js': 'export {};',
  'src/.hidden.js': 'hidden',
  'src/notes.txt': 'notes',
  'data/models.json': '{}',
  'data/extra.css': 'p{}',
  'package.json': '{}',
  'package-lock.json': '{}',
  '.env': 'SECRET=1',
  'notes.js': 'top-level script',
  'tests/server.mjs': 'test code',
  'tests/unit/a.test.js': 'test code',
  'node_modules/pkg/index.js': 'dependency',
  '../outside.js': 'outside the root',
  'src/out.js': '-> ../../outside.js',
  'src/tests.js': '-> ../tests/server.mjs',
  'data/styles.css': '-> ../styles.css',
};

// path as sent, status, content type of a 200
const CASES = [
  ['/', 200, 'text/html; charset=utf-8', '<p>index</p>'],
  ['/my-pc', 200, 'text/html; charset=utf-8', '<p>report</p>'],
  ['/my-pc?spec=eyJjcHUiOiJ4In0=', 200, 'text/html; charset=utf-8', '<p>report</p>'],
  ['/my-pc?spec=eyJjcHUiOiJ4In0%3D&vram=12', 200, 'text/html; charset=utf-8', '<p>report</p>'],
  ['/my-pc.html', 200, 'text/html; charset=utf-8'],
  ['/index.html', 200, 'text/html; charset=utf-8'],
  ['/styles.css', 200, 'text/css'],
  ['/favicon.svg', 200, 'image/svg+xml'],
  ['/src/app.js', 200, 'text/javascript; charset=utf-8'],
  ['/src/app.js?v=2', 200, 'text/javascript; charset=utf-8'],
  ['/src/deep/more.js', 200, 'text/javascript; charset=utf-8'],
  ['/data/models.json', 200, 'application/json'],
  ['/data/extra.css', 200, 'text/css'],
  ['/data/styles.css', 200, 'text/css'],          // a link that stays within what is deployed
  ['/src/%61pp.js', 200, 'text/javascript; charset=utf-8'],
  // pages by other names, and what is not deployed
  ['/my-pc/', 404], ['/my-pc/x', 404], ['/index', 404], ['/src', 404], ['/src/', 404], ['/data/', 404],
  ['/_headers', 404], ['/package.json', 404], ['/package-lock.json', 404], ['/.env', 404],
  ['/notes.js', 404], ['/src/notes.txt', 404], ['/src/.hidden.js', 404],
  ['/tests/server.mjs', 404], ['/tests/unit/a.test.js', 404], ['/node_modules/pkg/index.js', 404],
  ['/missing.css', 404], ['/src/missing.js', 404],
  // links out of the root or into what is not deployed
  ['/src/out.js', 404], ['/src/tests.js', 404],
  // traversal, escapes and odd segments
  ['/src/../package.json', 404], ['/src/%2e%2e/package.json', 404], ['/src/%2E%2E/%2E%2E/outside.js', 404],
  ['/%2e%2e/outside.js', 404], ['/src/..%2fpackage.json', 404], ['/src%2fapp.js', 404],
  ['/src/%5c..%5cpackage.json', 404], ['/src/app.js%00', 404], ['/src/app.js%00.js', 404],
  ['/src/%zz.js', 404], ['/src/%E0%A4%A.js', 404], ['/src//app.js', 404], ['/src/./app.js', 404],
  ['/%252e%252e/package.json', 404], ['//src/app.js', 404], ['/src/%2e%65nv.js', 404],
];

let root;
let server;

function fetchRaw(urlPath, method = 'GET') {
  return new Promise((resolve, reject) => {
    const target = new URL(server.url);
    const req = request({ host: target.hostname, port: target.port, path: urlPath, method }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end();
  });
}

before(async () => {
  const base = mkdtempSync(path.join(tmpdir(), 'specprobe-server-'));
  root = path.join(base, 'web');
  for (const [name, content] of Object.entries(FILES)) {
    const file = path.join(root, name);
    mkdirSync(path.dirname(file), { recursive: true });
    if (content.startsWith('-> ')) symlinkSync(content.slice(3), file);
    else writeFileSync(file, content);
  }
  server = await startServer({ root });
});

after(async () => {
  await server?.close();
  if (root) rmSync(path.dirname(root), { recursive: true, force: true });
});

describe('what the server serves', () => {
  for (const [urlPath, status, type, body] of CASES) {
    test(`GET ${urlPath} -> ${status}`, async () => {
      const response = await fetchRaw(urlPath);
      assert.equal(response.status, status, `body: ${response.body}`);
      if (status === 200) {
        assert.equal(response.headers['content-type'], type);
        if (body !== undefined) assert.equal(response.body, body);
      } else {
        assert.equal(response.headers['content-type'], 'text/plain; charset=utf-8');
        assert.doesNotMatch(response.body, /test code|dependency|SECRET|outside the root|<p>/);
      }
    });
  }
});

describe('methods and headers', () => {
  test('every response carries the _headers rules that match its path, and no-cache', async () => {
    for (const [urlPath, method, data] of [
      ['/src/app.js', 'GET', false], ['/missing.css', 'GET', false], ['/', 'POST', false],
      ['/data/models.json', 'GET', true], ['/data/missing.json', 'GET', true],
    ]) {
      const { headers } = await fetchRaw(urlPath, method);
      assert.equal(headers['x-everywhere'], 'one', urlPath);
      assert.equal(headers['cache-control'], 'no-cache', urlPath);
      assert.equal(headers['x-data'], data ? 'two' : undefined, urlPath);
      assert.equal(headers['x-repeated'], data ? 'first, second' : 'first', urlPath);
    }
  });

  test('HEAD has the headers of GET and no body; other methods are refused', async () => {
    const get = await fetchRaw('/src/app.js');
    const head = await fetchRaw('/src/app.js', 'HEAD');
    assert.equal(head.status, 200);
    assert.equal(head.body, '');
    assert.equal(head.headers['content-length'], get.headers['content-length']);
    assert.equal(head.headers['content-type'], get.headers['content-type']);
    for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH']) {
      const response = await fetchRaw('/src/app.js', method);
      assert.equal(response.status, 405, method);
      assert.equal(response.headers.allow, 'GET, HEAD', method);
    }
  });

  test('the project\'s own _headers file is read and applied', async () => {
    const real = await startServer({ root: WEB_ROOT });
    try {
      const expected = headersFor(parseHeadersFile(await readFile(path.join(WEB_ROOT, '_headers'), 'utf8')), '/my-pc');
      assert.ok(expected['content-security-policy'], 'web/_headers sets a Content-Security-Policy for every path');
      const response = await fetch(`${real.url}/my-pc?spec=x`, { method: 'HEAD' });
      for (const [name, value] of Object.entries(expected)) assert.equal(response.headers.get(name), value, name);
      assert.equal((await fetch(`${real.url}/package.json`)).status, 404);
      assert.equal((await fetch(`${real.url}/tests/server.mjs`)).status, 404);
    } finally {
      await real.close();
    }
  });
});

test('a malformed _headers line stops the server from starting', async () => {
  const bad = mkdtempSync(path.join(tmpdir(), 'specprobe-headers-'));
  try {
    writeFileSync(path.join(bad, '_headers'), '/*\n  not a header line\n');
    await assert.rejects(startServer({ root: bad }), /_headers line 2/);
  } finally {
    rmSync(bad, { recursive: true, force: true });
  }
});
