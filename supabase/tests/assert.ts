// The few assertions the functions' tests need (Deno's standard library is not fetched here).
function same(a: unknown, b: unknown): boolean {
    return JSON.stringify(a) === JSON.stringify(b);
}

export function assert(condition: unknown, message = "assertion failed"): asserts condition {
    if (!condition) {
        throw new Error(message);
    }
}

export function assertEquals(actual: unknown, expected: unknown, message = ""): void {
    if (!same(actual, expected)) {
        throw new Error(
            `${message ? message + ": " : ""}expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`,
        );
    }
}

export function assertMatch(actual: string, pattern: RegExp, message = ""): void {
    if (typeof actual !== "string" || !pattern.test(actual)) {
        throw new Error(`${message ? message + ": " : ""}${JSON.stringify(actual)} does not match ${pattern}`);
    }
}
