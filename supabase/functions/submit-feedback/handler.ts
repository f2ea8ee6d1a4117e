// `submit-feedback`: the verdict on one of the caller's generations. Detailed feedback (a category and 20 characters
// of notes) on a generation that was delivered and charged earns one credit, once per generation and within the
// account's monthly limit of rewards.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { callerAndBody, failure, isUuid, json, textMember, utf16Length } from "../_shared/http.ts";
import { isDetailedFeedback } from "../_shared/price.ts";

const categories = new Set(["empty_steps", "invalid_xml", "wrong_logic", "incomplete", "other"]);

export async function handleFeedback(request: Request, config: Config, sql: Sql): Promise<Response> {
    const start = await callerAndBody(request, config, sql);
    if (start instanceof Response) {
        return start;
    }
    const { caller, body } = start;
    const id = textMember(body, "generationId");
    const feedback = textMember(body, "feedback");
    const category = textMember(body, "feedbackCategory");
    const corrected = textMember(body, "correctedXml");
    const notes = textMember(body, "feedbackNotes");
    if (typeof id !== "string" || (feedback !== "good" && feedback !== "bad")) {
        return failure(422, "generationId and feedback (good or bad) are required.");
    }
    for (const member of [category, corrected, notes]) {
        if (member instanceof Error) {
            return failure(422, member.message);
        }
    }
    if (typeof category === "string" && !categories.has(category)) {
        return failure(422, `Unknown feedback category "${category}".`);
    }
    if (
        (typeof corrected === "string" && new TextEncoder().encode(corrected).length > 5 * 1024 * 1024) ||
        (typeof notes === "string" && utf16Length(notes) > 20000)
    ) {
        return failure(422, "The feedback is too long.");
    }
    if (!isUuid(id)) {
        return failure(404, "Generation not found.");
    }
    const result = await sql.begin(async (tx: Sql) => {
        const [generation] = await tx`
            select 1 from public.generations where id = ${id} and user_id = ${caller.userId} for update`;
        if (!generation) {
            return null;
        }
        await tx`
            update public.generations
            set feedback = ${feedback}, feedback_category = ${category ?? null},
                corrected_xml = ${corrected ?? null}, feedback_notes = ${notes ?? null}
            where id = ${id}`;
        if (!isDetailedFeedback(category, notes)) {
            return { success: true };
        }
        const [reward] = await tx`select private.reward_feedback(${caller.userId}, ${id}) as credits`;
        return reward.credits === null ? { success: true } : { success: true, creditsRemaining: reward.credits };
    });
    return result ? json(200, result) : failure(404, "Generation not found.");
}
