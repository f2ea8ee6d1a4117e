// Runs engine calls through the WebAssembly module, for the test that compares it with the native engine.
// Usage: node engine_module_run.mjs MODULE CALLS OUT, where CALLS is a JSON list of [function, input in base64];
// OUT receives the answers in the same order, each in base64, as a JSON list.
import { readFileSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [modulePath, callsPath, outPath] = process.argv.slice(2);
const createModule = (await import(pathToFileURL(modulePath).href)).default;
const m = await createModule();
const encoder = new TextEncoder();
const answers = [];
for (const [name, input] of JSON.parse(readFileSync(callsPath, "utf8"))) {
    const bytes = Buffer.from(input, "base64");
    const nameBytes = encoder.encode(name + "\0");
    const namePointer = m._malloc(nameBytes.length);
    const inputPointer = m._malloc(Math.max(1, bytes.length));
    m.HEAPU8.set(nameBytes, namePointer);
    m.HEAPU8.set(bytes, inputPointer);
    const answer = m._sw_call(namePointer, inputPointer, bytes.length);
    answers.push(Buffer.from(m.HEAPU8.subarray(answer, answer + m._sw_answer_size())).toString("base64"));
    m._free(inputPointer);
    m._free(namePointer);
}
writeFileSync(outPath, JSON.stringify(answers));
