// One connection pool per function instance, straight to the project's database (SUPABASE_DB_URL). Statements
// are not prepared, so that Supabase's transaction pooler serves them too.
import postgres from "postgres";

// deno-lint-ignore no-explicit-any
export type Sql = any;

const pools = new Map<string, Sql>();

export function database(url: string): Sql {
    let sql = pools.get(url);
    if (!sql) {
        sql = postgres(url, { max: 4, prepare: false, onnotice: () => {} });
        pools.set(url, sql);
    }
    return sql;
}

export async function closeDatabases(): Promise<void> {
    for (const sql of pools.values()) {
        await sql.end({ timeout: 5 });
    }
    pools.clear();
}
