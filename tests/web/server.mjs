// A static server for the built site on 127.0.0.1, as any web server would serve it: the right
// types, and gzip where the browser asks for it (to count the bytes a real server sends).
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { gzipSync } from "node:zlib";
import { pageScript } from "./browsers.mjs";

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webmanifest": "application/manifest+json",
};

// rewrite(path, body) may change a file as it is served (a new build of it, say); headers go with
// every answer (a Cache-Control, say). Every page gets the script that the engine's tests need in
// it, if any, at the top of its head.
export async function serve(root, { compress = false, rewrite = (path, body) => body, headers: more = {} } = {}) {
  // Each file compressed once, as a web server keeps its compressed files (gzip_static, a
  // cache): a body that changed is compressed again.
  const compressed = new Map();
  const gzipOnce = (path, body) => {
    const kept = compressed.get(path);
    if (kept && kept.body.equals(body)) return kept.gzip;
    const gzip = gzipSync(body, { level: 9 });
    compressed.set(path, { body, gzip });
    return gzip;
  };
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(root, path.endsWith("/") ? path + "index.html" : path);
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      let body = rewrite(path, await readFile(file));
      if (pageScript && extname(file) === ".html") body = Buffer.from(body.toString("utf8").replace("<head>", `<head>${pageScript}`));
      const headers = { "Content-Type": types[extname(file)] ?? "application/octet-stream", ...more };
      if (compress && /\bgzip\b/.test(request.headers["accept-encoding"] ?? "")) {
        body = gzipOnce(path, body);
        headers["Content-Encoding"] = "gzip";
      }
      headers["Content-Length"] = body.length;
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  // Closed, it is gone at once, connections kept alive included.
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((r) => { server.close(r); server.closeAllConnections(); }),
  };
}
