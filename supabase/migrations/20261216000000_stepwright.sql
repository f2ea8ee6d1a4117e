-- Stepwright's tables, rules and procedures for a hosted Supabase project. Safe to apply again: every object is
-- created only when missing or replaced whole.

create schema if not exists private;
revoke all on schema private from public;

-- Settings of this deployment (the API does not expose the private schema).
create table if not exists private.settings (
    name text primary key,
    value text not null
);
insert into private.settings (name, value) values ('signup_credits', '5') on conflict (name) do nothing;

create table if not exists public.profiles (
    id uuid primary key references auth.users (id) on delete cascade,
    email text,
    plan text not null default 'free',
    stripe_customer_id text,
    credits integer not null default 0 check (credits >= 0),
    generations_this_month integer not null default 0,
    generations_limit integer not null default 5,
    created_at timestamptz not null default now(),
    has_purchased boolean not null default false,
    feedback_credits_earned integer not null default 0,
    pending_feedback_rewards integer not null default 0 check (pending_feedback_rewards >= 0),
    locale text not null default 'en' check (char_length(locale) between 1 and 16)
);

create table if not exists public.generations (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    prompt text not null,
    type text,
    output_xml text,
    output_json jsonb,
    tokens_used integer,
    success boolean not null default false,
    feedback text check (feedback in ('good', 'bad')),
    feedback_category text,
    corrected_xml text,
    feedback_notes text,
    created_at timestamptz not null default now(),
    feedback_rewarded boolean not null default false
);
create index if not exists generations_user on public.generations (user_id, created_at desc);

create table if not exists public.user_projects (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
    name text not null,
    schema_json jsonb not null,
    table_count integer not null default 0,
    field_count integer not null default 0,
    created_at timestamptz not null default now()
);
create index if not exists user_projects_user on public.user_projects (user_id, created_at desc);

-- When each user last asked for a generation: one request every few seconds a user.
create table if not exists private.generation_times (
    user_id uuid primary key references auth.users (id) on delete cascade,
    last_at timestamptz not null
);

-- Processed payment events: a replayed webhook changes nothing.
create table if not exists private.payment_events (
    id text primary key,
    user_id uuid not null,
    credits integer not null,
    received_at timestamptz not null default now()
);

-- ---- who may touch what ----------------------------------------------------------------------------------------

alter table public.profiles enable row level security;
alter table public.generations enable row level security;
alter table public.user_projects enable row level security;

drop policy if exists "own profile: read" on public.profiles;
create policy "own profile: read" on public.profiles for select to authenticated using (id = auth.uid());
drop policy if exists "own profile: change" on public.profiles;
create policy "own profile: change" on public.profiles for update to authenticated
    using (id = auth.uid()) with check (id = auth.uid());

drop policy if exists "own generations" on public.generations;
create policy "own generations" on public.generations for all to authenticated
    using (user_id = auth.uid()) with check (user_id = auth.uid());

drop policy if exists "own projects" on public.user_projects;
create policy "own projects" on public.user_projects for all to authenticated
    using (user_id = auth.uid()) with check (user_id = auth.uid());

-- Columns: a user reads their rows and writes only what the application writes. Credits, plan, limits, what
-- feedback earned and purchases belong to the backend.
revoke all on public.profiles, public.generations, public.user_projects from anon, authenticated;
grant select on public.profiles to authenticated;
grant update (pending_feedback_rewards, locale) on public.profiles to authenticated;
grant select, delete on public.generations to authenticated;
grant insert (user_id, prompt, type, output_xml, output_json, tokens_used, success, feedback, feedback_category,
              corrected_xml, feedback_notes) on public.generations to authenticated;
grant update (feedback, feedback_category, corrected_xml, feedback_notes) on public.generations to authenticated;
grant select, delete on public.user_projects to authenticated;
grant insert (user_id, name, schema_json, table_count, field_count) on public.user_projects to authenticated;
grant update (name, schema_json, table_count, field_count) on public.user_projects to authenticated;
grant all on public.profiles, public.generations, public.user_projects to service_role;
-- The key alone reads nothing (no policy lets it), as an empty answer rather than a refusal.
grant select on public.profiles, public.generations, public.user_projects to anon;

-- The pending rewards may be cleared by their owner, never raised.
create or replace function private.guard_profile_update() returns trigger
language plpgsql set search_path = '' as $$
begin
    if current_user in ('authenticated', 'anon') and new.pending_feedback_rewards > old.pending_feedback_rewards then
        raise exception 'pending_feedback_rewards can only be cleared' using errcode = '42501';
    end if;
    return new;
end;
$$;
drop trigger if exists profiles_guard on public.profiles;
create trigger profiles_guard before update on public.profiles
    for each row execute function private.guard_profile_update();

-- At most three projects a user, also when two imports arrive at once: the inserts of one user take turns.
create or replace function private.limit_projects() returns trigger
language plpgsql set search_path = '' as $$
begin
    perform pg_advisory_xact_lock(hashtextextended('user_projects:' || new.user_id::text, 0));
    if (select count(*) from public.user_projects where user_id = new.user_id) >= 3 then
        raise exception 'Maximum 3 projects allowed.' using errcode = 'P0001';
    end if;
    return new;
end;
$$;
drop trigger if exists user_projects_at_most_three on public.user_projects;
create trigger user_projects_at_most_three before insert on public.user_projects
    for each row execute function private.limit_projects();

-- Every new account gets its profile and the sign-up credits.
create or replace function private.create_profile() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
    insert into public.profiles (id, email, credits)
    values (new.id, new.email,
            coalesce((select value::integer from private.settings where name = 'signup_credits'), 5))
    on conflict (id) do nothing;
    return new;
end;
$$;
drop trigger if exists on_auth_user_created on auth.users;
create trigger on_auth_user_created after insert on auth.users
    for each row execute function private.create_profile();

-- ---- procedures the application calls ---------------------------------------------------------------------------

create or replace function public.update_profile_locale(p_locale text) returns void
language plpgsql security definer set search_path = '' as $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    if p_locale is null or char_length(p_locale) not between 1 and 16 then
        raise exception 'invalid locale' using errcode = 'P0001';
    end if;
    update public.profiles set locale = p_locale where id = auth.uid();
end;
$$;

create or replace function public.update_generation_feedback(p_generation_id uuid, p_feedback text) returns void
language plpgsql security definer set search_path = '' as $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    if p_feedback is null or p_feedback not in ('good', 'bad') then
        raise exception 'feedback must be good or bad' using errcode = 'P0001';
    end if;
    update public.generations set feedback = p_feedback where id = p_generation_id and user_id = auth.uid();
end;
$$;

create or replace function public.export_user_data(p_user_id uuid) returns jsonb
language plpgsql security definer set search_path = '' as $$
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'permission denied: p_user_id is not the caller' using errcode = '42501';
    end if;
    return jsonb_build_object(
        'profile', (select to_jsonb(p) from public.profiles p where p.id = p_user_id),
        'generations', coalesce((select jsonb_agg(to_jsonb(g) - 'feedback_rewarded' order by g.created_at desc)
                                 from public.generations g where g.user_id = p_user_id), '[]'::jsonb),
        'projects', coalesce((select jsonb_agg(to_jsonb(u) order by u.created_at desc)
                              from public.user_projects u where u.user_id = p_user_id), '[]'::jsonb),
        'exported_at', now());
end;
$$;

create or replace function public.delete_user_account(p_user_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'permission denied: p_user_id is not the caller' using errcode = '42501';
    end if;
    -- The profile, generations and projects go with the account.
    delete from auth.users where id = p_user_id;
end;
$$;

-- Spending credits is one statement: it takes them only when they are there, so two requests at once can never
-- take the balance below zero. The new balance, or nothing when there were not enough.
create or replace function private.spend_credits(p_user_id uuid, p_amount integer) returns integer
language sql security definer set search_path = '' as $$
    update public.profiles set credits = credits - p_amount, generations_this_month = generations_this_month + 1
    where id = p_user_id and p_amount >= 0 and credits >= p_amount
    returning credits;
$$;

revoke all on function public.update_profile_locale(text), public.update_generation_feedback(uuid, text),
    public.export_user_data(uuid), public.delete_user_account(uuid) from public, anon;
grant execute on function public.update_profile_locale(text), public.update_generation_feedback(uuid, text),
    public.export_user_data(uuid), public.delete_user_account(uuid) to authenticated, service_role;
revoke all on all functions in schema private from public, anon, authenticated;

-- Balance changes reach the application live.
do $$
begin
    if not exists (select 1 from pg_publication_tables
                   where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = 'profiles') then
        alter publication supabase_realtime add table public.profiles;
    end if;
end;
$$;
