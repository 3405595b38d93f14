// The package in Node (bundled as dist/verlix.cjs, which both require and
// import load): the same interface as ../verlix.js, with the WebAssembly
// compiled as the module loads, so that require() gives it ready.
import { loadEngineSync } from './node-engine.js';
import { library } from './library.js';

export const { translate, Translator, TranslateStream, implementation, version } = library(loadEngineSync());
