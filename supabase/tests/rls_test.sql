-- Row-level security, column rights, the procedures and the sign-up trigger, as Supabase's API roles see them:
-- two users' claims and the anonymous key. Each check names what it proves; the first failure stops the run.
\set ON_ERROR_STOP 1
\set QUIET 1
set client_min_messages = warning;

create schema test;
grant usage on schema test to anon, authenticated;

create function test.ok(condition boolean, label text) returns void
language plpgsql as $$
begin
    if condition is distinct from true then
        raise exception 'FAILED: %', label;
    end if;
end;
$$;

-- Runs a statement that must fail with `code` (SQLSTATE).
create function test.fails(statement text, code text, label text) returns void
language plpgsql as $$
begin
    execute statement;
    raise exception 'FAILED (no error): %', label;
exception
    when others then
        if sqlstate like 'FAILED%' or sqlerrm like 'FAILED%' then
            raise;
        end if;
        if sqlstate <> code then
            raise exception 'FAILED (% instead of %: %): %', sqlstate, code, sqlerrm, label;
        end if;
end;
$$;
grant execute on all functions in schema test to anon, authenticated;

create function test.act_as(who uuid) returns void
language sql as $$
    select set_config('request.jwt.claims',
                      case when who is null then '{"role":"anon"}'
                           else json_build_object('sub', who, 'role', 'authenticated')::text end, true);
    select set_config('role', case when who is null then 'anon' else 'authenticated' end, true);
$$;

insert into auth.users (id, email) values
    ('00000000-0000-4000-8000-00000000000a', 'ana@example.org'),
    ('00000000-0000-4000-8000-00000000000b', 'bo@example.org');
select test.ok((select count(*) = 2 and bool_and(credits = 5 and locale = 'en' and plan = 'free')
                from public.profiles), 'every account gets a profile with the sign-up credits');
insert into public.user_projects (id, user_id, name, schema_json) values
    ('00000000-0000-4000-8000-0000000000a1', '00000000-0000-4000-8000-00000000000a', 'Ana''s', '{}');
insert into public.generations (id, user_id, prompt, success) values
    ('00000000-0000-4000-8000-0000000000a2', '00000000-0000-4000-8000-00000000000a', 'make it beep', true);

-- Bo, signed in, against Ana's rows.
begin;
select test.act_as('00000000-0000-4000-8000-00000000000b');
select test.ok((select count(*) = 0 from public.profiles where id = '00000000-0000-4000-8000-00000000000a'),
               'bo reads ana''s profile');
select test.ok((select count(*) = 0 from public.user_projects), 'bo reads ana''s projects');
select test.ok((select count(*) = 0 from public.generations), 'bo reads ana''s generations');
with changed as (update public.user_projects set name = 'mine' returning 1)
select test.ok((select count(*) = 0 from changed), 'bo renames ana''s project');
with gone as (delete from public.user_projects returning 1)
select test.ok((select count(*) = 0 from gone), 'bo deletes ana''s project');
with gone as (delete from public.generations returning 1)
select test.ok((select count(*) = 0 from gone), 'bo deletes ana''s generation');
with changed as (update public.profiles set locale = 'es' where id = '00000000-0000-4000-8000-00000000000a' returning 1)
select test.ok((select count(*) = 0 from changed), 'bo writes ana''s locale');
select test.fails($$insert into public.user_projects (user_id, name, schema_json)
                    values ('00000000-0000-4000-8000-00000000000a', 'x', '{}')$$, '42501',
                  'bo inserts a project for ana');
select test.fails($$insert into public.generations (user_id, prompt)
                    values ('00000000-0000-4000-8000-00000000000a', 'x')$$, '42501',
                  'bo inserts a generation for ana');
select test.fails($$select public.export_user_data('00000000-0000-4000-8000-00000000000a')$$, '42501',
                  'bo exports ana''s data');
select test.fails($$select public.delete_user_account('00000000-0000-4000-8000-00000000000a')$$, '42501',
                  'bo deletes ana''s account');
select public.update_generation_feedback('00000000-0000-4000-8000-0000000000a2', 'bad');
commit;
select test.ok((select feedback is null from public.generations where id = '00000000-0000-4000-8000-0000000000a2'),
               'bo rates ana''s generation');

-- The anonymous key alone.
begin;
select test.act_as(null);
select test.ok((select count(*) = 0 from public.profiles), 'the key alone reads profiles');
select test.ok((select count(*) = 0 from public.user_projects), 'the key alone reads projects');
select test.fails($$update public.profiles set locale = 'es'$$, '42501', 'the key alone updates');
select test.fails($$delete from public.user_projects$$, '42501', 'the key alone deletes');
select test.fails($$insert into public.user_projects (user_id, name, schema_json)
                    values ('00000000-0000-4000-8000-00000000000a', 'x', '{}')$$, '42501',
                  'the key alone inserts');
select test.fails($$select public.update_profile_locale('es')$$, '42501', 'the key alone calls a procedure');
select test.fails($$select private.spend_credits('00000000-0000-4000-8000-00000000000a', 1)$$, '42501',
                  'the key alone spends');
commit;

-- Ana on her own rows: what the application does is allowed, what the backend owns is not.
begin;
select test.act_as('00000000-0000-4000-8000-00000000000a');
select test.fails($$insert into public.generations (prompt, success) values ('free', true)$$, '42501',
                  'ana records a generation of her own');
select test.fails($$insert into public.generations (user_id, prompt)
                    values ('00000000-0000-4000-8000-00000000000a', 'x')$$, '42501',
                  'ana records a bare generation');
select test.fails($$update public.generations set credits_charged = 5$$, '42501', 'ana says she paid');
select test.fails($$update public.profiles set rewards_in_month = 0$$, '42501', 'ana resets her reward count');
select test.fails($$update public.generations set feedback_category = 'rude'$$, '23514', 'an unknown category');
select test.fails($$insert into public.user_projects (name, schema_json)
                    values ('Huge', jsonb_build_object('pad', repeat('x', 21 * 1024 * 1024)))$$, '23514',
                  'a schema over 20 MB');
select test.fails($$select private.reserve_generation('00000000-0000-4000-8000-00000000000a', 1, 60)$$, '42501',
                  'ana reserves credits directly');
select test.fails($$select private.reward_feedback('00000000-0000-4000-8000-00000000000a',
                                                   '00000000-0000-4000-8000-0000000000a2')$$, '42501',
                  'ana rewards herself');
select test.fails($$update public.profiles set credits = 1000$$, '42501', 'ana raises her credits');
select test.fails($$update public.profiles set plan = 'team'$$, '42501', 'ana changes her plan');
select test.fails($$update public.profiles set generations_limit = 99$$, '42501', 'ana raises her limit');
select test.fails($$update public.profiles set has_purchased = true$$, '42501', 'ana marks a purchase');
select test.fails($$update public.profiles set pending_feedback_rewards = 3$$, '42501', 'ana raises her rewards');
select test.fails($$update public.profiles set feedback_credits_earned = 3$$, '42501',
                  'ana raises what she earned');
select test.fails($$update public.user_projects set user_id = '00000000-0000-4000-8000-00000000000b'$$, '42501',
                  'ana moves her project to bo');
select test.fails($$update public.generations set success = false$$, '42501', 'ana rewrites a result');
select test.fails($$update public.generations set feedback_rewarded = true$$, '42501', 'ana marks a reward');
select test.fails($$delete from public.profiles$$, '42501', 'ana deletes her profile');
select test.fails($$select private.spend_credits('00000000-0000-4000-8000-00000000000a', 1)$$, '42501',
                  'ana spends her own credits directly');
select test.fails($$select public.update_profile_locale('a-locale-far-too-long')$$, 'P0001', 'a locale too long');
select test.fails($$select public.update_generation_feedback('00000000-0000-4000-8000-0000000000a2', 'meh')$$,
                  'P0001', 'a verdict other than good or bad');
commit;

-- Ana's rows are as they were.
select test.ok((select credits = 5 and locale = 'en' and plan = 'free' and not has_purchased
                from public.profiles where id = '00000000-0000-4000-8000-00000000000a'), 'nothing of ana''s changed');
select test.ok((select name = 'Ana''s' from public.user_projects where id = '00000000-0000-4000-8000-0000000000a1'),
               'ana''s project is hers');

begin;
select test.act_as('00000000-0000-4000-8000-00000000000a');
update public.profiles set pending_feedback_rewards = 0;
select public.update_profile_locale('es');
select public.update_generation_feedback('00000000-0000-4000-8000-0000000000a2', 'good');
update public.user_projects set name = 'Renamed';
insert into public.user_projects (name, schema_json) values ('Two', '{}'), ('Three', '{}');
select test.fails($$insert into public.user_projects (name, schema_json) values ('Four', '{}')$$, 'P0001',
                  'a fourth project');
select test.ok((select (public.export_user_data('00000000-0000-4000-8000-00000000000a') -> 'projects')
                       @> '[{"name": "Renamed"}]'::jsonb), 'ana exports her data');
commit;
select test.ok((select locale = 'es' from public.profiles where id = '00000000-0000-4000-8000-00000000000a'),
               'ana''s language is stored');
select test.ok((select feedback = 'good' from public.generations where id = '00000000-0000-4000-8000-0000000000a2'),
               'ana''s verdict is stored');

-- The limit is per user; spending is all or nothing.
insert into public.user_projects (user_id, name, schema_json)
values ('00000000-0000-4000-8000-00000000000b', 'Bo''s first', '{}');
select test.ok(private.spend_credits('00000000-0000-4000-8000-00000000000b', 5) = 0, 'spending the whole balance');
select test.ok(private.spend_credits('00000000-0000-4000-8000-00000000000b', 1) is null, 'spending what is not there');
select test.ok(private.spend_credits('00000000-0000-4000-8000-00000000000b', -3) is null, 'spending a negative amount');
select test.ok((select publication_has_profiles from (select exists (select 1 from pg_publication_tables
               where pubname = 'supabase_realtime' and tablename = 'profiles') as publication_has_profiles) p),
               'profile changes are published');

-- Reservations: one generation at a time, never more than the balance, refunded or kept once.
insert into auth.users (id, email) values ('00000000-0000-4000-8000-00000000000c', 'cy@example.org');
create temporary table reserved as
    select * from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 2, 60);
select test.ok((select status = 'ok' from reserved), 'a reservation');
select test.ok((select credits = 3 from public.profiles where id = '00000000-0000-4000-8000-00000000000c'),
               'the price is taken before the model is asked');
select test.ok((select status = 'running'
                from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 1, 60)),
               'a second generation while one runs');
select test.ok(private.settle_generation((select reservation from reserved), false) = 5, 'a refund');
select test.ok(private.settle_generation((select reservation from reserved), true) is null, 'settled once only');
select test.ok((select status = 'no_credits'
                from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 6, 60)),
               'more than the balance');
drop table reserved;
create temporary table reserved as
    select * from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 1, 60);
update private.pending_charges set created_at = now() - interval '1 hour';
select test.ok((select status = 'ok' from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 1, 60))
               and (select credits = 4 from public.profiles where id = '00000000-0000-4000-8000-00000000000c'),
               'a reservation left by a stopped instance goes back');
select private.settle_generation(id, false) from private.pending_charges;
drop table reserved;

-- Rewards: only for a charged success, once, and within the month's limit.
update private.settings set value = '2' where name = 'feedback_rewards_per_month';
insert into public.generations (id, user_id, prompt, success, credits_charged) values
    ('00000000-0000-4000-8000-0000000000c1', '00000000-0000-4000-8000-00000000000c', 'one', true, 1),
    ('00000000-0000-4000-8000-0000000000c2', '00000000-0000-4000-8000-00000000000c', 'two', true, 1),
    ('00000000-0000-4000-8000-0000000000c3', '00000000-0000-4000-8000-00000000000c', 'three', true, 1),
    ('00000000-0000-4000-8000-0000000000c4', '00000000-0000-4000-8000-00000000000c', 'failed', false, 0),
    ('00000000-0000-4000-8000-0000000000c5', '00000000-0000-4000-8000-00000000000c', 'free', true, 0);
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c4') is null, 'no reward for a failure');
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c5') is null,
               'no reward for what was not charged');
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c1') is not null, 'a first reward');
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c1') is null, 'once per generation');
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c2') is not null, 'a second reward');
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c3') is null, 'over the month''s limit');
select test.ok((select not feedback_rewarded from public.generations where id = '00000000-0000-4000-8000-0000000000c3'),
               'a refused reward leaves its generation unrewarded');
update public.profiles set reward_month = '2000-01' where id = '00000000-0000-4000-8000-00000000000c';
select test.ok(private.reward_feedback('00000000-0000-4000-8000-00000000000c',
                                       '00000000-0000-4000-8000-0000000000c3') is not null, 'a new month');
update private.settings set value = '10' where name = 'feedback_rewards_per_month';
create temporary table reserved as
    select * from private.reserve_generation('00000000-0000-4000-8000-00000000000c', 1, 60);
update public.profiles set usage_month = '2000-01', generations_this_month = 7
where id = '00000000-0000-4000-8000-00000000000c';
select private.settle_generation((select reservation from reserved), true);
select test.ok((select generations_this_month = 1 from public.profiles where id = '00000000-0000-4000-8000-00000000000c'),
               'the month''s count starts again at the first generation of a new month');
drop table reserved;

-- Deleting an account takes its data with it.
begin;
select test.act_as('00000000-0000-4000-8000-00000000000a');
select public.delete_user_account('00000000-0000-4000-8000-00000000000a');
commit;
select test.ok((select count(*) = 0 from public.user_projects where user_id = '00000000-0000-4000-8000-00000000000a')
               and (select count(*) = 0 from public.profiles where id = '00000000-0000-4000-8000-00000000000a')
               and (select count(*) = 0 from auth.users where id = '00000000-0000-4000-8000-00000000000a'),
               'ana''s account and data are gone');
select test.ok((select count(*) = 1 from public.profiles where id = '00000000-0000-4000-8000-00000000000b'),
               'bo is untouched');
\echo rls_test: every check held
