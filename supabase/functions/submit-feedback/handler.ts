// `submit-feedback`: the verdict on one of the caller's generations; a bad verdict that says what went wrong (a
// category with notes or a corrected script) earns one credit, once per generation.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { callerAndBody, failure, isUuid, json, textMember, utf16Length } from "../_shared/http.ts";

const categories = new Set(["empty_steps", "invalid_xml", "wrong_logic", "incomplete", "other"]);

export async function handleFeedback(request: Request, config: Config, sql: Sql): Promise<Response> {
    const start = await callerAndBody(request, config);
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
    const useful = feedback === "bad" && typeof category === "string" &&
        ((typeof notes === "string" && notes.trim() !== "") || (typeof corrected === "string" && corrected !== ""));
    const result = await sql.begin(async (tx: Sql) => {
        const [generation] = await tx`
            select feedback_rewarded from public.generations
            where id = ${id} and user_id = ${caller.userId} for update`;
        if (!generation) {
            return null;
        }
        await tx`
            update public.generations
            set feedback = ${feedback}, feedback_category = ${category ?? null},
                corrected_xml = ${corrected ?? null}, feedback_notes = ${notes ?? null}
            where id = ${id}`;
        if (!useful || generation.feedback_rewarded) {
            return { success: true };
        }
        await tx`update public.generations set feedback_rewarded = true where id = ${id}`;
        const [profile] = await tx`
            update public.profiles
            set credits = credits + 1, pending_feedback_rewards = pending_feedback_rewards + 1,
                feedback_credits_earned = feedback_credits_earned + 1
            where id = ${caller.userId}
            returning credits`;
        return { success: true, creditsRemaining: profile?.credits };
    });
    return result ? json(200, result) : failure(404, "Generation not found.");
}
