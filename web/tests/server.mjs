// A static server for the report page that serves exactly what is deployed: the two pages, the
// modules, the data, the top-level styles and images, with the response headers of web/_headers.
// Nothing else under web/ (tests, node_modules, package files, dot files) is reachable.
//
//   node web/tests/server.mjs [--root DIR] [--port N] [--host H]   prints the origin and serves
//   until stopped; DIR is web/ (the sources) unless given, e.g. build/web for the built page
//
// Node's http module only, so it runs before any package is installed.

import { createServer } from 'node:http';
import { readFile, realpath, stat } from 'node:fs/promises';
import { realpathSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const WEB_ROOT = fileURLToPath(new URL('..', import.meta.url));

const CONTENT_TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.json', 'application/json'],
  ['.css', 'text/css'],
  ['.svg', 'image/svg+xml'],
]);

// Addresses that name a page rather than a file; the query does not take part.
const PAGES = new Map([
  ['/', 'index.html'],
  ['/my-pc', 'my-pc.html'],
]);
const TREES = new Set(['src', 'data']);           // served with everything below them
const TOP_LEVEL_EXTENSIONS = new Set(['.html', '.css', '.svg']);
const MAX_REQUEST_HEAD = 1 << 20;

/**
 * Reads a file in the _headers form: a line holding a path pattern ("/*", "/data/*", "/my-pc"),
 * then indented "Name: value" lines that apply to the paths it matches. "#" starts a comment line.
 * Returns [{pattern: RegExp, headers: [[name, value]]}] in file order.
 */
export function parseHeadersFile(text) {
  const rules = [];
  let current = null;
  text.split(/\r?\n/).forEach((line, index) => {
    if (line.trim() === '' || line.trimStart().startsWith('#')) return;
    if (!/^\s/.test(line)) {
      const source = line.trim();
      const pattern = new RegExp('^' + source.split('*').map(escapeRegExp).join('.*') + '$');
      current = { pattern, headers: [] };
      rules.push(current);
      return;
    }
    const match = /^\s+([!#$%&'*+.^_`|~0-9A-Za-z-]+):\s*(.*?)\s*$/.exec(line);
    if (!current || !match) throw new Error(`_headers line ${index + 1} is not a path or a header: ${line}`);
    current.headers.push([match[1], match[2]]);
  });
  return rules;
}

/** The headers that every rule matching the path adds; repeated names are joined with ", ". */
export function headersFor(rules, urlPath) {
  const headers = {};
  for (const rule of rules) {
    if (!rule.pattern.test(urlPath)) continue;
    for (const [name, value] of rule.headers) {
      const key = name.toLowerCase();
      headers[key] = key in headers ? `${headers[key]}, ${value}` : value;
    }
  }
  return headers;
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The file below the web root that an address path names, as a relative path with "/"
 * separators, or null when the address names nothing that is deployed. Each segment is decoded
 * once; a malformed escape, NUL, an escaped "/" or "\", an empty, "." or ".." segment and a dot
 * file are refused.
 */
export function deployedFile(rawPath) {
  if (PAGES.has(rawPath)) return PAGES.get(rawPath);
  if (!rawPath.startsWith('/')) return null;
  const segments = [];
  for (const raw of rawPath.slice(1).split('/')) {
    let segment;
    try {
      segment = decodeURIComponent(raw);
    } catch {
      return null;
    }
    if (segment === '' || segment.startsWith('.') || /[\0\/\\]/.test(segment)) return null;
    segments.push(segment);
  }
  const extension = path.posix.extname(segments[segments.length - 1]);
  if (!CONTENT_TYPES.has(extension)) return null;
  if (segments.length === 1) return TOP_LEVEL_EXTENSIONS.has(extension) ? segments[0] : null;
  return TREES.has(segments[0]) ? segments.join('/') : null;
}

/**
 * Starts the server. Resolves to {url, close()} once it listens; url is the origin without a
 * trailing slash, e.g. "http://127.0.0.1:41234". close() ends open connections too.
 */
export async function startServer({ root = WEB_ROOT, port = 0, host = '127.0.0.1' } = {}) {
  const rootReal = await realpath(root);
  const rules = parseHeadersFile(await readFile(path.join(rootReal, '_headers'), 'utf8'));

  // Node refuses request heads over 16 KiB by default; the page itself decides about long
  // addresses (it shows its error for an oversized record), so the server lets them through.
  const server = createServer({ maxHeaderSize: MAX_REQUEST_HEAD }, (request, response) => {
    handle(request, response).catch((error) => {
      if (!response.headersSent) send(response, request, 500, 'Internal server error\n');
      else response.destroy(error);
    });
  });

  function send(response, request, status, body, type = 'text/plain; charset=utf-8', extra = {}) {
    const urlPath = (request.url || '/').split('?')[0];
    response.writeHead(status, {
      ...headersFor(rules, urlPath),
      'cache-control': 'no-cache',
      ...(status === 304 ? {} : { 'content-type': type, 'content-length': Buffer.byteLength(body) }),
      ...extra,
    });
    response.end(request.method === 'HEAD' || status === 304 ? undefined : body);
  }

  async function handle(request, response) {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      send(response, request, 405, 'Method not allowed\n', undefined, { allow: 'GET, HEAD' });
      return;
    }
    const rawPath = request.url.split('?')[0];
    const relative = deployedFile(rawPath);
    const found = relative === null ? null : await resolveInside(rootReal, relative);
    if (found === null) {
      send(response, request, 404, 'Not found\n');
      return;
    }
    // Validators as static hosts send them: with "no-cache" the browser asks again on every
    // load, and an unchanged file costs a 304 without a body.
    const etag = `W/"${found.stats.size.toString(16)}-${Math.floor(found.stats.mtimeMs).toString(16)}"`;
    const validators = { etag, 'last-modified': found.stats.mtime.toUTCString() };
    const type = CONTENT_TYPES.get(path.extname(found.file));
    if (request.headers['if-none-match'] === etag) {
      send(response, request, 304, '', type, validators);
      return;
    }
    send(response, request, 200, await readFile(found.file), type, validators);
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      resolve();
    });
  });
  const address = server.address();
  const shownHost = address.family === 'IPv6' ? `[${address.address}]` : address.address;
  return {
    url: `http://${shownHost}:${address.port}`,
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}

// The real path and the stats of a regular file below the root, or null. A symbolic link that
// leads out of the root, or into a part of it that is not deployed, counts as missing.
async function resolveInside(rootReal, relative) {
  let file;
  let stats;
  try {
    file = await realpath(path.join(rootReal, ...relative.split('/')));
    stats = await stat(file);
    if (!stats.isFile()) return null;
  } catch {
    return null;
  }
  const inside = path.relative(rootReal, file);
  if (inside.startsWith('..') || path.isAbsolute(inside)) return null;
  return deployedFile('/' + inside.split(path.sep).join('/')) === null ? null : { file, stats };
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].split('=', 2);
    const value = inline ?? argv[++i];
    if (flag === '--port' && /^\d+$/.test(value ?? '') && Number(value) < 65536) options.port = Number(value);
    else if (flag === '--host' && value) options.host = value;
    else if (flag === '--root' && value) options.root = value;
    else {
      process.stderr.write('usage: node web/tests/server.mjs [--root DIR] [--port N] [--host ADDRESS]\n');
      process.exit(2);
    }
  }
  return options;
}

function isMainModule() {
  if (!process.argv[1]) return false;
  try {
    return import.meta.url === pathToFileURL(realpathSync(process.argv[1])).href;
  } catch {
    return false;
  }
}

if (isMainModule()) {
  const server = await startServer(parseArguments(process.argv.slice(2)));
  process.stdout.write(server.url + '\n');
  const stop = () => server.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
