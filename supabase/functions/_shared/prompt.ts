// The instructions a model gets, as the local server words them: the answer's shape, the catalogue, and the
// names of the user's solution when a project is selected (names only, never formulas).
import { catalogueText } from "./step_list.ts";

type Json = Record<string, unknown>;

function namesOf(list: unknown): string[] {
    return Array.isArray(list)
        ? list.filter((item) => item && typeof item.name === "string").map((item) => item.name as string)
        : [];
}

function solutionText(schema: Json, limit: number): string {
    let names = "\nThe user's solution:\n";
    for (const table of Array.isArray(schema.tables) ? schema.tables : []) {
        if (!table || typeof table.name !== "string") {
            continue;
        }
        const fields = Array.isArray(table.fields) ? table.fields : [];
        names += `Table ${table.name}:` +
            fields.filter((f: Json) => f && typeof f.name === "string")
                .map((f: Json) => ` ${f.name}${typeof f.type === "string" ? ` (${f.type})` : ""};`).join("") + "\n";
    }
    for (const [key, title] of [["layouts", "Layouts"], ["scripts", "Scripts"], ["valueLists", "Value lists"], [
        "customFunctions",
        "Custom functions",
    ]]) {
        if (Array.isArray(schema[key])) {
            names += `${title}:` + namesOf(schema[key]).map((n) => ` ${n};`).join("") + "\n";
        }
    }
    return names.length > limit ? names.slice(0, Math.max(0, limit)) + "\n(trimmed)\n" : names;
}

export function systemPrompt(
    mode: string,
    outputFormat: string,
    schema: Json | null,
    locale: string,
    schemaChars: number,
): string {
    const spanish = locale === "es";
    let text: string;
    if (mode === "explain") {
        text = `You explain FileMaker scripts to FileMaker developers. Answer in Markdown, in ${
            spanish ? "Spanish" : "English"
        }, with third-level headings (###). Describe what the script does step by step. When you find problems, ` +
            `list them under the heading ${spanish ? '"### Problemas detectados"' : '"### Problems detected"'}, ` +
            `then what could be better under ${spanish ? '"### Sugerencias"' : '"### Suggestions"'}, one item a ` +
            `line. When there is nothing to fix, say ${
                spanish ? '"No se detectaron problemas."' : '"No issues detected."'
            }\n`;
    } else {
        const shape = outputFormat === "scripts"
            ? '{"scripts": [{"name": "...", "steps": [...]}], "folder": "..."}'
            : outputFormat === "customFunction"
            ? '{"customFunctions": [{"name": "...", "parameters": "a;b", "calculation": "..."}]}'
            : '{"steps": [...]}';
        text = `You write FileMaker scripts. Answer with JSON only: ${shape}. Each step is an object whose "step" ` +
            `is a step name from the catalogue below, with its parameters as JSON text (booleans where a ` +
            `parameter says on/off). Blocks: {"step": "If", "condition": "...", "steps": [...], "elseIf": ` +
            `[{"condition": "...", "steps": [...]}], "else": [...]}; {"step": "Loop", "steps": [...], ` +
            `"exitCondition": "..."}. Example: {"steps": [{"step": "Set Variable", "variable": "$total", ` +
            `"value": "Sum ( Lines::Amount )"}]}.\n`;
        if (mode === "improve") {
            text += `Improve the given script as asked; write comments in ${spanish ? "Spanish" : "English"}.\n`;
        }
        text += "\nStep catalogue (name: parameters):\n" + catalogueText + "\n";
    }
    if (schema) {
        text += solutionText(schema, schemaChars);
    }
    return text;
}
