// The engine (the same C++ the local server runs), compiled to WebAssembly by scripts/build-wasm: every decision
// of `generate` and `submit-feedback` (request checks and limits, price, prompt, whether an answer converts, lint
// findings, refusal texts) is asked of it. One module a worker, loaded on first use.
// @ts-ignore: a generated JavaScript module without types
import createModule from "./engine/stepwright_engine.mjs";

interface Module {
    HEAPU8: Uint8Array;
    _malloc(size: number): number;
    _free(pointer: number): void;
    _sw_call(functionName: number, input: number, inputSize: number): number;
    _sw_answer_size(): number;
}

// deno-lint-ignore no-explicit-any
export type EngineAnswer = Record<string, any>;

export class Engine {
    readonly #module: Module;
    readonly #encoder = new TextEncoder();
    readonly #decoder = new TextDecoder();
    /// The limits, texts and step-list JSON Schema the engine holds.
    readonly contract: EngineAnswer;

    constructor(module: Module) {
        this.#module = module;
        this.contract = this.call("contract", {});
    }

    /// Runs one engine function: `input` is JSON (an object) or the exact bytes of a request body.
    call(name: string, input: Uint8Array | Record<string, unknown>): EngineAnswer {
        const bytes = input instanceof Uint8Array ? input : this.#encoder.encode(JSON.stringify(input));
        const nameBytes = this.#encoder.encode(name + "\0");
        const m = this.#module;
        const namePointer = m._malloc(nameBytes.length);
        const inputPointer = m._malloc(Math.max(1, bytes.length));
        try {
            m.HEAPU8.set(nameBytes, namePointer);
            m.HEAPU8.set(bytes, inputPointer);
            const answer = m._sw_call(namePointer, inputPointer, bytes.length);
            // HEAPU8 is read after the call: the memory may have grown during it.
            const text = this.#decoder.decode(m.HEAPU8.subarray(answer, answer + m._sw_answer_size()));
            return JSON.parse(text);
        } finally {
            m._free(inputPointer);
            m._free(namePointer);
        }
    }
}

let loading: Promise<Engine> | null = null;

/// The worker's engine.
export function engine(): Promise<Engine> {
    loading ??= (createModule() as Promise<Module>).then((module) => new Engine(module)).catch((e) => {
        loading = null; // a later request tries again
        throw e;
    });
    return loading;
}
