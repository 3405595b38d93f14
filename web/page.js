// The page: text translated as it is typed, on this thread (the library
// does a megabyte in about a millisecond); files translated by a worker,
// which reports its progress, so the page never waits, and the start of
// each shown in a box of its own, under the file's status: the typed text's
// translation and a file's are never shown in the same place.
import { translate, implementation } from './verlix.js';

const $ = (id) => document.getElementById(id);
const input = $('input');
const output = $('output');
const dos = $('dos');
const progress = $('progress');
const status = $('status');
const save = $('save');
const fileStart = $('file-start');
const filePreview = $('file-preview');

function showTranslation() {
  output.value = translate(input.value, { dos: dos.checked });
}
input.addEventListener('input', showTranslation);
$('implementation').textContent = `Translation: WebAssembly, ${implementation()} path.`;

const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
// The worker says when its module has loaded: a message sent before that
// could find no listener yet.
const workerReady = new Promise((resolve) => {
  worker.addEventListener('message', function ready({ data }) {
    if (!data.ready) return;
    worker.removeEventListener('message', ready);
    resolve();
  });
});
worker.addEventListener('error', (e) => {
  status.textContent = `The translating worker failed: ${e.message}`;
});
// The start of a translated file as text, with "…" when there is more; a
// character cut there is left out.
function startOf(start, size) {
  const cut = start.length < size;
  const text = new TextDecoder().decode(start, { stream: cut });
  return cut ? `${text}…` : text;
}

let file = null;
let job = 0; // the number of the file in hand: replies for earlier ones are old

async function translateFile(chosen) {
  file = chosen;
  job++;
  if (save.href) URL.revokeObjectURL(save.href);
  save.hidden = true;
  fileStart.hidden = true;
  filePreview.value = '';
  progress.value = 0;
  status.textContent = `Translating ${chosen.name}${dos.checked ? ' under the DOS text rules' : ''}…`;
  const rules = { dos: dos.checked };
  const mine = job;
  await workerReady;
  if (mine === job) worker.postMessage({ job, file: chosen, ...rules });
}

worker.addEventListener('message', ({ data }) => {
  if (data.ready || data.job !== job) return;
  if (data.unreadable) {
    // A file is read from where it was opened: moved or changed since, it
    // cannot be read again.
    status.textContent = `Could not read ${file.name} (moved or changed since it was opened?): ` +
      'open it again.';
    return;
  }
  if (data.error) {
    status.textContent = `Could not translate ${file.name}: ${data.error}`;
    return;
  }
  progress.value = file.size ? data.done / file.size : 1;
  if (data.result) {
    progress.value = 1;
    status.textContent = `${file.name}: ${file.size.toLocaleString()} bytes in, ` +
      `${data.result.size.toLocaleString()} bytes out${data.dos ? ', under the DOS text rules' : ''}.`;
    save.href = URL.createObjectURL(data.result);
    save.download = `verlix-${file.name}`;
    save.hidden = false;
    filePreview.value = startOf(data.start, data.result.size);
    fileStart.hidden = false;
  }
});

// The rules apply to both: a file in hand is translated again under the new ones.
dos.addEventListener('change', () => {
  showTranslation();
  if (file) translateFile(file);
});

$('file').addEventListener('change', (e) => {
  if (e.target.files.length) translateFile(e.target.files[0]);
});
const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  if (e.dataTransfer.files.length) translateFile(e.dataTransfer.files[0]);
});
