// A small static server for the built page on 127.0.0.1 (random port).
// With `csp` on it sends the page's content-security policy the way the program
// does: the style nonce placeholder replaced by a fresh number, and SHA-256
// hashes of every script file and of the entry file's inline script.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import crypto from "node:crypto";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".json": "application/json",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export const STYLE_NONCE_PLACEHOLDER = "__QUILLET_STYLE_NONCE__";

const BASE_POLICY = [
  ["default-src", "'self'"],
  ["img-src", "'self' asset: https://asset.localhost data: https:"],
  ["script-src", "'self'"],
  ["style-src", "'self' 'unsafe-inline'"],
  ["font-src", "'self' data:"],
];

const sha256 = (data) => `'sha256-${crypto.createHash("sha256").update(data).digest("base64")}'`;

/** The inline scripts (no src attribute) of an HTML text. */
export function inlineScripts(html) {
  const out = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script>/gi;
  for (let m = re.exec(html); m; m = re.exec(html)) {
    if (!/\bsrc\s*=/.test(m[1])) out.push(m[2]);
  }
  return out;
}

function scriptHashes(root, html) {
  const hashes = [];
  for (const name of fs.readdirSync(root).sort()) {
    if (name.endsWith(".js")) hashes.push(sha256(fs.readFileSync(path.join(root, name))));
  }
  for (const script of inlineScripts(html)) hashes.push(sha256(script));
  return hashes;
}

export function policyFor(root, html) {
  const hashes = scriptHashes(root, html).join(" ");
  return BASE_POLICY.map(([d, s]) => (d === "script-src" ? `${d} ${s} ${hashes}` : `${d} ${s}`)).join("; ");
}

/**
 * Starts the server. Options: root (the built page), csp (default true).
 * Resolves to { url, requests, close() }; `requests` lists every path asked for.
 */
export function startStaticServer({ root, csp = true }) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    let rel = decodeURIComponent(url.pathname);
    requests.push(rel);
    if (rel === "/") rel = "/index.html";
    const file = path.normalize(path.join(root, rel));
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("not found");
      return;
    }
    {
      let body = fs.readFileSync(file);
      const headers = { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" };
      if (rel === "/index.html") {
        const html = body.toString("utf8");
        if (csp) headers["Content-Security-Policy"] = policyFor(root, html);
        const nonce = crypto.randomBytes(8).readBigUInt64BE().toString(10);
        body = Buffer.from(html.replaceAll(STYLE_NONCE_PLACEHOLDER, nonce), "utf8");
      }
      res.writeHead(200, headers);
      res.end(body);
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        close: () =>
          new Promise((r) => {
            server.closeAllConnections?.();
            server.close(() => r());
          }),
      });
    });
  });
}
