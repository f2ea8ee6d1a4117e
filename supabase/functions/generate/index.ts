import { configFrom } from "../_shared/config.ts";
import { database } from "../_shared/db.ts";
import { failure } from "../_shared/http.ts";
import { handleGenerate } from "./handler.ts";

const config = configFrom((name) => Deno.env.get(name));

Deno.serve(async (request) => {
    try {
        return await handleGenerate(request, config, database(config.dbUrl));
    } catch (e) {
        console.error("generate:", e instanceof Error ? e.message : e);
        return failure(500, "Generation failed");
    }
});
