// `submit-feedback`: the verdict on one of the caller's generations. Detailed feedback (a category and 20 characters
// of notes) on a generation that was delivered and charged earns one credit, once per generation and within the
// account's monthly limit of rewards. The engine checks the request and says whether it is detailed.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { engine } from "../_shared/engine.ts";
import { callerAndBody, failure, isUuid, json } from "../_shared/http.ts";

export async function handleFeedback(request: Request, config: Config, sql: Sql): Promise<Response> {
    const start = await callerAndBody(request, config, sql);
    if (start instanceof Response) {
        return start;
    }
    const { caller, body } = start;
    const core = await engine();
    const checked = core.call("checkFeedbackRequest", body);
    if (!checked.ok) {
        return failure(checked.status, checked.error);
    }
    const asked = checked.request;
    const notFound = core.contract.messages.generationNotFound;
    if (!isUuid(asked.generationId)) {
        return failure(404, notFound);
    }
    const result = await sql.begin(async (tx: Sql) => {
        const [generation] = await tx`
            select 1 from public.generations where id = ${asked.generationId} and user_id = ${caller.userId}
            for update`;
        if (!generation) {
            return null;
        }
        await tx`
            update public.generations
            set feedback = ${asked.feedback}, feedback_category = ${asked.feedbackCategory},
                corrected_xml = ${asked.correctedXml}, feedback_notes = ${asked.feedbackNotes}
            where id = ${asked.generationId}`;
        if (!asked.detailed) {
            return { success: true };
        }
        // Delivered, charged, not rewarded yet, within the month's limit: the database's rule, in one statement.
        const [reward] = await tx`select private.reward_feedback(${caller.userId}, ${asked.generationId}) as credits`;
        return reward.credits === null ? { success: true } : { success: true, creditsRemaining: reward.credits };
    });
    return result ? json(200, result) : failure(404, notFound);
}
