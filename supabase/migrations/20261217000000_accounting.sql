-- Credits, rewards and rows that no user can forge: generations are recorded by the backend alone, a request is
-- paid for before the model is asked (one at a time per user), feedback earns credits only on a delivered and
-- charged generation within a monthly limit, and the three-project limit holds under every isolation level.
-- Safe to apply again.

-- Only the backend (the functions' own connection) writes generations; their users may rate them.
revoke insert (user_id, prompt, type, output_xml, output_json, tokens_used, success, feedback, feedback_category,
               corrected_xml, feedback_notes) on public.generations from authenticated;
revoke insert on public.generations from authenticated, anon;

alter table public.generations add column if not exists credits_charged integer not null default 0;
alter table public.profiles add column if not exists usage_month text;
alter table public.profiles add column if not exists reward_month text;
alter table public.profiles add column if not exists rewards_in_month integer not null default 0;

insert into private.settings (name, value) values ('feedback_rewards_per_month', '10') on conflict (name) do nothing;

-- What users may write of a generation is bounded, as the local server bounds it.
do $$
begin
    if not exists (select 1 from pg_constraint where conname = 'generations_feedback_category_check') then
        alter table public.generations add constraint generations_feedback_category_check
            check (feedback_category is null
                   or feedback_category in ('empty_steps', 'invalid_xml', 'wrong_logic', 'incomplete', 'other'));
    end if;
    if not exists (select 1 from pg_constraint where conname = 'generations_feedback_size') then
        alter table public.generations add constraint generations_feedback_size
            check (octet_length(coalesce(feedback_notes, '')) <= 80000
                   and octet_length(coalesce(corrected_xml, '')) <= 5242880);
    end if;
    if not exists (select 1 from pg_constraint where conname = 'user_projects_schema_json_size') then
        alter table public.user_projects add constraint user_projects_schema_json_size
            check (octet_length(schema_json::text) <= 20971520);
    end if;
    if not exists (select 1 from pg_constraint where conname = 'user_projects_name_size') then
        alter table public.user_projects add constraint user_projects_name_size check (octet_length(name) <= 4096);
    end if;
end;
$$;

-- Credits reserved for a generation that is running. A row older than the functions' longest run belongs to an
-- instance that was stopped: its credits go back at the user's next request.
create table if not exists private.pending_charges (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    credits integer not null check (credits > 0),
    created_at timestamptz not null default now()
);
create index if not exists pending_charges_user on private.pending_charges (user_id);

-- Reserves `p_cost` credits for a generation of `p_user_id`: 'ok' with the reservation, 'running' while another
-- of the user's generations runs, 'no_credits' when the balance is short. One statement's worth of locking: the
-- profile row is held until the caller's transaction ends.
create or replace function private.reserve_generation(p_user_id uuid, p_cost integer, p_stale_seconds integer)
returns table (status text, reservation uuid)
language plpgsql security definer set search_path = '' as $$
declare
    stale integer;
    taken uuid;
begin
    perform 1 from public.profiles where id = p_user_id for update;
    if not found then
        return query select 'no_profile'::text, null::uuid;
        return;
    end if;
    with old as (
        delete from private.pending_charges
        where user_id = p_user_id and created_at < now() - make_interval(secs => p_stale_seconds)
        returning credits)
    select coalesce(sum(credits), 0) into stale from old;
    if stale > 0 then
        update public.profiles set credits = credits + stale where id = p_user_id;
    end if;
    if exists (select 1 from private.pending_charges where user_id = p_user_id) then
        return query select 'running'::text, null::uuid;
        return;
    end if;
    update public.profiles set credits = credits - p_cost where id = p_user_id and credits >= p_cost and p_cost > 0;
    if not found then
        return query select 'no_credits'::text, null::uuid;
        return;
    end if;
    insert into private.pending_charges (user_id, credits) values (p_user_id, p_cost) returning id into taken;
    return query select 'ok'::text, taken;
end;
$$;

-- Ends a reservation: `p_charge` keeps its credits as the price (and counts the generation in this month's use),
-- otherwise they go back. Nothing happens to a reservation already ended. The balance after.
create or replace function private.settle_generation(p_reservation uuid, p_charge boolean) returns integer
language plpgsql security definer set search_path = '' as $$
declare
    owner uuid;
    amount integer;
    month text := to_char(now() at time zone 'utc', 'YYYY-MM');
    balance integer;
begin
    delete from private.pending_charges where id = p_reservation returning user_id, credits into owner, amount;
    if owner is null then
        return null;
    end if;
    if p_charge then
        update public.profiles
        set generations_this_month = case when usage_month = month then generations_this_month + 1 else 1 end,
            usage_month = month
        where id = owner returning credits into balance;
    else
        update public.profiles set credits = credits + amount where id = owner returning credits into balance;
    end if;
    return balance;
end;
$$;

-- One credit for detailed feedback on a generation that was delivered and charged, once per generation and at most
-- the monthly limit per account. Whether the feedback is detailed is the caller's to judge. The new balance, or
-- null when nothing was granted.
create or replace function private.reward_feedback(p_user_id uuid, p_generation_id uuid) returns integer
language plpgsql security definer set search_path = '' as $$
declare
    month text := to_char(now() at time zone 'utc', 'YYYY-MM');
    allowed integer := coalesce((select value::integer from private.settings
                                 where name = 'feedback_rewards_per_month'), 10);
    balance integer;
begin
    perform 1 from public.profiles where id = p_user_id for update;
    update public.generations set feedback_rewarded = true
    where id = p_generation_id and user_id = p_user_id and success and credits_charged > 0 and not feedback_rewarded;
    if not found then
        return null;
    end if;
    update public.profiles
    set credits = credits + 1, pending_feedback_rewards = pending_feedback_rewards + 1,
        feedback_credits_earned = feedback_credits_earned + 1,
        rewards_in_month = case when reward_month = month then rewards_in_month + 1 else 1 end,
        reward_month = month
    where id = p_user_id and (case when reward_month = month then rewards_in_month else 0 end) < allowed
    returning credits into balance;
    if balance is null then
        -- Over this month's limit: the generation is not marked, so nothing was granted for it.
        update public.generations set feedback_rewarded = false where id = p_generation_id;
    end if;
    return balance;
end;
$$;

-- A payment taken back: the pack's credits go, down to nothing, once per refunded payment.
create table if not exists private.payment_refunds (
    id text primary key,
    user_id uuid not null,
    credits integer not null,
    received_at timestamptz not null default now()
);
alter table private.payment_events add column if not exists payment_intent text;

-- At most three projects a user under every isolation level: the owner's row in a private table is updated by
-- each insert, so two imports at once take turns, and under REPEATABLE READ or SERIALIZABLE the second fails as
-- a concurrent update rather than counting from an old snapshot.
create table if not exists private.project_locks (
    user_id uuid primary key references auth.users (id) on delete cascade,
    touched_at timestamptz not null
);

create or replace function private.limit_projects() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into private.project_locks (user_id, touched_at) values (new.user_id, clock_timestamp())
    on conflict (user_id) do update set touched_at = excluded.touched_at;
    if (select count(*) from public.user_projects where user_id = new.user_id) >= 3 then
        raise exception 'Maximum 3 projects allowed.' using errcode = 'P0001';
    end if;
    return new;
end;
$$;

revoke all on all functions in schema private from public, anon, authenticated;
revoke all on private.pending_charges, private.payment_refunds, private.project_locks from public, anon, authenticated;
