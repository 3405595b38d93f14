// Writes the page and only what it loads into one folder (site/, or the
// folder named as the argument), ready for any static host: the page, its
// worker and style, the browser's module with the parts it imports, and
// the two WebAssembly builds (each a single file, the module inside it).
// Run after build.sh; `npm run site` runs both. What the page says only of
// the sources' folder (class "in-sources": build.sh, which the folder
// written here has no need of) is left out of its copy.
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
export const siteFiles = ['index.html', 'page.css', 'page.js', 'worker.js', 'verlix.js', 'lib/engine.js',
  'lib/library.js', 'dist/verlix_simd128.js', 'dist/verlix_plain.js'];

export function makeSite(folder) {
  const missing = siteFiles.filter((f) => !existsSync(join(web, f)));
  if (missing.length) throw new Error(`not built yet (${missing.join(', ')}): run bash build.sh first`);
  rmSync(folder, { recursive: true, force: true });
  for (const f of siteFiles) {
    mkdirSync(dirname(join(folder, f)), { recursive: true });
    cpSync(join(web, f), join(folder, f));
  }
  const page = readFileSync(join(web, 'index.html'), 'utf8');
  writeFileSync(join(folder, 'index.html'), page.replace(/<span class="in-sources">[\s\S]*?<\/span>/g, ''));
  cpSync(join(web, '..', 'LICENSE'), join(folder, 'LICENSE'));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = resolve(process.argv[2] || join(web, 'site'));
  try {
    makeSite(folder);
    console.log(`The page is in ${folder}: serve that folder alone.`);
  } catch (error) {
    console.error(`make-site.js: ${error.message}`);
    process.exit(1);
  }
}
