// The WebAssembly engine's side of bench_engine_module: loads the module (timed: the cold start of a worker), then
// runs each input through checkAnswer: its first run, then (after `rounds` to warm up) the median of `rounds`, in
// milliseconds, printed as JSON.
// Usage (Deno or Node): engine_module_bench.mjs MODULE INPUTS ROUNDS, INPUTS a JSON list of checkAnswer inputs.
import { readFileSync } from "node:fs";
import process from "node:process";
import { pathToFileURL } from "node:url";

const [modulePath, inputsPath, roundsText] = process.argv.slice(2);
const started = performance.now();
const createModule = (await import(pathToFileURL(modulePath).href)).default;
const m = await createModule();
const loadMs = performance.now() - started;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function call(name, text) {
    const bytes = encoder.encode(text);
    const nameBytes = encoder.encode(name + "\0");
    const namePointer = m._malloc(nameBytes.length);
    const inputPointer = m._malloc(bytes.length);
    m.HEAPU8.set(nameBytes, namePointer);
    m.HEAPU8.set(bytes, inputPointer);
    const answer = m._sw_call(namePointer, inputPointer, bytes.length);
    const out = JSON.parse(decoder.decode(m.HEAPU8.subarray(answer, answer + m._sw_answer_size())));
    m._free(inputPointer);
    m._free(namePointer);
    return out;
}

const first = performance.now();
call("contract", "{}");
const firstCallMs = performance.now() - first;
const medians = [];
const firsts = [];
for (const input of JSON.parse(readFileSync(inputsPath, "utf8"))) {
    const text = JSON.stringify(input);
    const times = [];
    // The first request of a worker, then (once V8 has optimised the module's hot code) a worker's usual one.
    const t0 = performance.now();
    call("checkAnswer", text);
    firsts.push(performance.now() - t0);
    for (let i = 0; i < Number(roundsText); ++i) {
        call("checkAnswer", text);
    }
    for (let i = 0; i < Number(roundsText); ++i) {
        const t = performance.now();
        if (!call("checkAnswer", text).ok) {
            throw new Error("the sample did not convert");
        }
        times.push(performance.now() - t);
    }
    times.sort((a, b) => a - b);
    medians.push(times[Math.floor(times.length / 2)]);
}
console.log(JSON.stringify({ loadMs, firstCallMs, firsts, medians }));
