// What a request costs and what feedback earns: the same rules as the engine's (src/core/text/credit_estimate),
// which the local server and the application use.
import { utf16Length } from "./http.ts";

/// The credits a pasted script is expected to cost: with L its length in UTF-16 code units, the larger of 1 and
/// ceil((L / 4, remainder dropped) / 4000) + 1.
export function estimateCredits(scriptXml: string): number {
    const tokens = Math.floor(utf16Length(scriptXml) / 4);
    return Math.max(1, Math.ceil(tokens / 4000) + 1);
}

/// The one price of a request: 1 to generate or explain, the script's estimate to improve it. What the client
/// estimated only serves its own check before sending.
export function generationCost(mode: string, scriptXml: string): number {
    return mode === "improve" && scriptXml !== "" ? estimateCredits(scriptXml) : 1;
}

/// The fewest characters of notes, once trimmed, that make feedback detailed.
export const detailedFeedbackChars = 20;

/// Feedback that earns a credit: a category, and notes of at least 20 characters once white space (no-break spaces
/// included) is trimmed from both ends.
export function isDetailedFeedback(category: unknown, notes: unknown): boolean {
    return typeof category === "string" && typeof notes === "string" &&
        utf16Length(notes.trim()) >= detailedFeedbackChars;
}
