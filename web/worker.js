// Translates one file at a time for the page, reading it as a stream, and
// tells the page how far it has got; the result goes back as a Blob.
import { Translator } from './verlix.js';

// Parts are gathered into a Blob every few megabytes, so that the worker
// does not hold the whole output in its own memory.
const gather = 16 << 20;
// The start of the result, which the page shows.
const shown = 4096;

let latest = 0; // the page's newest job: an older one is given up

self.addEventListener('message', async ({ data: { job, file, dos } }) => {
  latest = job;
  try {
    const translator = new Translator({ dos });
    const blobs = [];
    let parts = [];
    let held = 0;
    let done = 0;
    const reader = file.stream().getReader();
    for (;;) {
      let piece;
      try {
        piece = await reader.read();
      } catch (error) {
        self.postMessage({ job, unreadable: true, error: String(error) });
        return;
      }
      const { value, done: finished } = piece;
      if (finished) break;
      if (job !== latest) {
        reader.cancel();
        return;
      }
      const out = translator.push(value);
      parts.push(out);
      held += out.length;
      if (held >= gather) {
        blobs.push(new Blob(parts));
        parts = [];
        held = 0;
      }
      done += value.length;
      self.postMessage({ job, done });
    }
    blobs.push(new Blob(parts));
    const result = new Blob(blobs, { type: 'application/octet-stream' });
    const start = new Uint8Array(await result.slice(0, shown).arrayBuffer());
    self.postMessage({ job, done, dos, start, result });
  } catch (error) {
    self.postMessage({ job, error: String(error) });
  }
});
self.postMessage({ ready: true });
