// The engine for Node: the builds' CommonJS loaders compile the WebAssembly
// at once, which Node allows for a module of any size, so the engine is
// ready as soon as the module that asks for it is.
import createSimd128 from '../dist/verlix_simd128_sync.cjs';
import createPlain from '../dist/verlix_plain_sync.cjs';
import { Engine, fastestBuild } from './engine.js';

export function loadEngineSync(build = fastestBuild()) {
  return new Engine(build === 'simd128' ? createSimd128() : createPlain());
}
