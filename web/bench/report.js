// The figures of several turns, as medians, and each figure's ratio to the
// fastest native kernel of the same turn, so that a busy moment moves both
// sides of a ratio alike.
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export class Turns {
  constructor() {
    this.figures = new Map();
  }

  note(label, bytesPerSecond) {
    if (!this.figures.has(label)) this.figures.set(label, []);
    this.figures.get(label).push(bytesPerSecond);
  }

  print(title) {
    const nativeLabels = [...this.figures.keys()].filter((l) => l.startsWith('native '));
    const fastestNative = (turn) => Math.max(...nativeLabels.map((l) => this.figures.get(l)[turn]));
    console.log(`${title} (MB/s = 10^6 bytes/s)`);
    const width = Math.max(...[...this.figures.keys()].map((label) => label.length));
    for (const [label, xs] of this.figures) {
      let line = `${label.padEnd(width)}  ${(median(xs) / 1e6).toFixed(0).padStart(6)} MB/s`;
      if (nativeLabels.length)
        line += `  ${median(xs.map((x, turn) => x / fastestNative(turn))).toFixed(2)} of the fastest native`;
      console.log(line);
    }
  }
}

// bytes per second of each native path, from one run of its benchmark.
export async function nativeTurn(nativeBench, textFile, size) {
  const { execFileSync } = await import('node:child_process');
  const out = execFileSync(nativeBench, ['--benchmark_format=json', '--benchmark_filter=^(reference|sse2|avx2|avx512|neon)$',
    '--benchmark_min_time=0.5'], {
    env: { ...process.env, VERLIX_BENCH_TEXT: textFile, VERLIX_BENCH_SIZE: String(size) },
    encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'],
  });
  return JSON.parse(out).benchmarks.map((b) => [`native ${b.name}: kernel`, b.bytes_per_second]);
}
