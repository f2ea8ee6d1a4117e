// The functions' settings, from their environment (the project's secrets).
export interface Config {
    dbUrl: string;
    jwtSecret?: string;
    supabaseUrl?: string;
    anonKey?: string;
    /// "openai" (any OpenAI-compatible service) or "anthropic" (the Messages API).
    llmProvider: "openai" | "anthropic";
    llmBaseUrl: string;
    llmModel: string;
    llmMaxTokens?: number;
    llmApiKey?: string;
    /// The provider call and its repair (or an explanation's stream) share this many milliseconds; unset, the
    /// engine's default (the platform stops a function at 150 s).
    budgetMs?: number;
    minIntervalMs: number;
    /// How much of a project's schema the model is shown; unset, the engine's default.
    schemaPromptChars?: number;
    stripeWebhookSecret?: string;
    /// Credits of each pack, by the checkout's price or pack name.
    packCredits: Record<string, number>;
}

function number(value: string | undefined, fallback: number): number;
function number(value: string | undefined, fallback?: number): number | undefined;
function number(value: string | undefined, fallback?: number): number | undefined {
    const n = Number(value);
    return value !== undefined && value !== "" && Number.isFinite(n) && n >= 0 ? n : fallback;
}

export function configFrom(env: (name: string) => string | undefined): Config {
    let packs: Record<string, number> = { micro: 10, starter: 50, builder: 150, power: 500 };
    try {
        const given = env("STEPWRIGHT_PACK_CREDITS");
        if (given) {
            packs = JSON.parse(given);
        }
    } catch {
        // keep the defaults
    }
    // Anthropic's address is its root (requests go to /v1/messages); an OpenAI-compatible one ends in /v1.
    const anthropic = env("STEPWRIGHT_PROVIDER") === "anthropic";
    let baseUrl = (env("STEPWRIGHT_LLM_BASE_URL") ||
        (anthropic ? "https://api.anthropic.com" : "https://api.openai.com/v1")).replace(/\/+$/, "");
    if (anthropic && baseUrl.endsWith("/v1")) {
        baseUrl = baseUrl.slice(0, -3);
    }
    return {
        dbUrl: env("SUPABASE_DB_URL") ?? "",
        // The Supabase CLI does not set secrets whose names start with SUPABASE_: a deployment sets
        // STEPWRIGHT_JWT_SECRET; SUPABASE_JWT_SECRET is what a self-hosted or local platform provides itself.
        jwtSecret: env("STEPWRIGHT_JWT_SECRET") || env("SUPABASE_JWT_SECRET") || undefined,
        supabaseUrl: env("SUPABASE_URL") || undefined,
        anonKey: env("SUPABASE_ANON_KEY") || undefined,
        llmProvider: anthropic ? "anthropic" : "openai",
        llmBaseUrl: baseUrl,
        llmMaxTokens: number(env("STEPWRIGHT_LLM_MAX_TOKENS")),
        llmModel: env("STEPWRIGHT_LLM_MODEL") ?? "",
        llmApiKey: env("STEPWRIGHT_LLM_API_KEY") || undefined,
        budgetMs: number(env("STEPWRIGHT_LLM_BUDGET_MS")),
        minIntervalMs: number(env("STEPWRIGHT_MIN_INTERVAL_MS"), 2000),
        schemaPromptChars: number(env("STEPWRIGHT_SCHEMA_PROMPT_CHARS")),
        stripeWebhookSecret: env("STRIPE_WEBHOOK_SECRET") || undefined,
        packCredits: packs,
    };
}
