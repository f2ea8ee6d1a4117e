import { configFrom } from "../_shared/config.ts";
import { database } from "../_shared/db.ts";
import { json } from "../_shared/http.ts";
import { handlePayment } from "./handler.ts";

const config = configFrom((name) => Deno.env.get(name));

Deno.serve(async (request) => {
    try {
        return await handlePayment(request, config, database(config.dbUrl));
    } catch (e) {
        console.error("payment-webhook:", e instanceof Error ? e.message : e);
        return json(500, { error: "The payment could not be recorded." });
    }
});
