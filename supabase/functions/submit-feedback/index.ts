import { configFrom } from "../_shared/config.ts";
import { database } from "../_shared/db.ts";
import { failure } from "../_shared/http.ts";
import { handleFeedback } from "./handler.ts";

const config = configFrom((name) => Deno.env.get(name));

Deno.serve(async (request) => {
    try {
        return await handleFeedback(request, config, database(config.dbUrl));
    } catch (e) {
        console.error("submit-feedback:", e instanceof Error ? e.message : e);
        return failure(500, "Failed to submit feedback");
    }
});
