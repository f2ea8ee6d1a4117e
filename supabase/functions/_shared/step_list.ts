// The step lists a model may answer, checked against the JSON Schema the engine's catalogue generates
// (`stepwright-cli catalog --json-schema`, committed beside this file): the same source the converter reads.
import Ajv2020 from "ajv/dist/2020.js";
import schema from "./step-list.schema.json" with { type: "json" };

export const stepListSchema: Record<string, unknown> = schema;

// deno-lint-ignore no-explicit-any
const ajv = new (Ajv2020 as any)({ allErrors: false, strict: false });
const validate = ajv.compile(schema);

/// Why a step list cannot be used, as exact as the checker can say it; null when it can.
export function stepListProblem(value: unknown): string | null {
    if (value === null || typeof value !== "object" || Array.isArray(value)) {
        return "(top level): expected object";
    }
    const keys = ["steps", "scripts", "customFunctions", "customFunction"];
    if (!keys.some((key) => key in (value as Record<string, unknown>))) {
        return "(top level): expected one of steps, scripts, customFunctions, customFunction";
    }
    if (validate(value)) {
        return null;
    }
    const first = validate.errors?.[0];
    if (!first) {
        return "(top level): not a step list";
    }
    const where = first.instancePath ? first.instancePath.slice(1).replace(/\//g, ".") : "(top level)";
    const allowed = first.params?.allowedValues ? ` (${first.params.allowedValues.slice(0, 8).join(", ")}, ...)` : "";
    return `${where}: ${first.message}${allowed}`;
}

/// The catalogue as the model reads it: one line per step, its name and parameters.
export const catalogueText: string = (() => {
    const items = (schema as any).properties.steps.items;
    const names: string[] = items.properties.step.enum;
    const params = new Map<string, string[]>();
    for (const rule of items.allOf ?? []) {
        const name = rule?.if?.properties?.step?.const;
        if (typeof name === "string") {
            params.set(name, Object.keys(rule.then?.properties ?? {}));
        }
    }
    return names.map((name) => {
        const keys = params.get(name) ?? [];
        return keys.length ? `- ${name}: ${keys.join(", ")}` : `- ${name}`;
    }).join("\n");
})();
