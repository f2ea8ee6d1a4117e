// The official JavaScript client, unchanged, against a real stepwright-server: what works here works against a
// hosted Supabase project too.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';
import { createClient } from '@supabase/supabase-js';

const binary = process.env.STEPWRIGHT_SERVER_BINARY;
let server;
let url;
let anonKey;
let dataDir;

before(async () => {
  assert.ok(binary, 'STEPWRIGHT_SERVER_BINARY names the server to test');
  dataDir = mkdtempSync(path.join(tmpdir(), 'stepwright-compat-'));
  server = spawn(binary, ['--port', '0', '--data-dir', dataDir, '--quiet'], {
    env: { ...process.env, STEPWRIGHT_MIN_INTERVAL_MS: '0' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  url = await new Promise((resolve, reject) => {
    let log = '';
    server.stderr.on('data', (chunk) => {
      log += chunk;
      const found = log.match(/listening on (\S+)\n/);
      if (found) resolve(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`the server stopped (${code}): ${log}`)));
  });
  const env = execFileSync(binary, ['--print-client-env', '--data-dir', dataDir]).toString();
  anonKey = env.match(/SUPABASE_ANON_KEY=(\S+)/)[1];
});

after(() => {
  server?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

function newClient() {
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
}

test('auth: sign-up, sign-in, refresh, user, sign-out', async () => {
  const supabase = newClient();
  const signedUp = await supabase.auth.signUp({
    email: 'ana@example.org',
    password: 'S3cret-pass',
    options: { data: { terms_accepted_at: '2026-03-01T09:15:00.000Z' } },
  });
  assert.equal(signedUp.error, null);
  assert.ok(signedUp.data.session.access_token);
  assert.equal(signedUp.data.user.user_metadata.terms_accepted_at, '2026-03-01T09:15:00.000Z');

  const wrong = await supabase.auth.signInWithPassword({ email: 'ana@example.org', password: 'nope-nope' });
  assert.equal(wrong.error.status, 400);
  assert.equal(wrong.error.code, 'invalid_credentials');

  const signedIn = await supabase.auth.signInWithPassword({ email: 'ana@example.org', password: 'S3cret-pass' });
  assert.equal(signedIn.error, null);
  const before = signedIn.data.session.refresh_token;
  const refreshed = await supabase.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, before);

  const user = await supabase.auth.getUser();
  assert.equal(user.data.user.email, 'ana@example.org');
  const out = await supabase.auth.signOut();
  assert.equal(out.error, null);
  assert.equal((await supabase.auth.getSession()).data.session, null);
});

test('rest: select, single, insert, update, delete, rpc', async () => {
  const supabase = newClient();
  const { data: signedUp } = await supabase.auth.signUp({ email: 'bo@example.org', password: 'S3cret-pass' });
  const id = signedUp.user.id;

  const profile = await supabase.from('profiles').select('*').eq('id', id).single();
  assert.equal(profile.error, null);
  assert.equal(profile.data.credits, 5);
  assert.equal(profile.data.plan, 'free');

  const inserted = await supabase
    .from('user_projects')
    .insert({ user_id: id, name: 'Invoices', schema_json: { version: 2, tables: [] }, table_count: 0, field_count: 0 })
    .select()
    .single();
  assert.equal(inserted.error, null);
  assert.equal(inserted.data.name, 'Invoices');
  assert.ok(inserted.data.id && inserted.data.created_at);

  const renamed = await supabase.from('user_projects').update({ name: 'Billing' }).eq('id', inserted.data.id);
  assert.equal(renamed.error, null);
  const listed = await supabase
    .from('user_projects')
    .select('name')
    .eq('user_id', id)
    .order('created_at', { ascending: false, nullsFirst: false })
    .limit(10);
  assert.deepEqual(listed.data, [{ name: 'Billing' }]);

  const none = await supabase.from('user_projects').select('*').eq('id', 'nothing').single();
  assert.equal(none.error.code, 'PGRST116');

  const locale = await supabase.rpc('update_profile_locale', { p_locale: 'es' });
  assert.equal(locale.error, null);
  const exported = await supabase.rpc('export_user_data', { p_user_id: id });
  assert.equal(exported.data.profile.locale, 'es');

  const removed = await supabase.from('user_projects').delete().eq('id', inserted.data.id);
  assert.equal(removed.error, null);
  assert.deepEqual((await supabase.from('user_projects').select('*')).data, []);

  const raise = await supabase.from('profiles').update({ credits: 1000 }).eq('id', id);
  assert.equal(raise.error.code, '42501');
});

test('realtime: a profile update arrives on the channel', async () => {
  const supabase = newClient();
  const { data } = await supabase.auth.signUp({ email: 'cy@example.org', password: 'S3cret-pass' });
  const id = data.user.id;
  const received = new Promise((resolve) => {
    const channel = supabase
      .channel('profile_credits')
      .on('postgres_changes', { event: 'UPDATE', schema: 'public', table: 'profiles', filter: `id=eq.${id}` },
        (payload) => resolve({ payload, channel }))
      .subscribe(async (status) => {
        if (status === 'SUBSCRIBED') await supabase.rpc('update_profile_locale', { p_locale: 'es' });
      });
  });
  const { payload, channel } = await Promise.race([
    received,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no realtime event within 5 s')), 5000)),
  ]);
  assert.equal(payload.eventType, 'UPDATE');
  assert.equal(payload.new.locale, 'es');
  assert.equal(payload.new.credits, 5);
  await supabase.removeChannel(channel);
  supabase.realtime.disconnect();
});

test('functions: generate answers the demo prompt', async () => {
  const supabase = newClient();
  await supabase.auth.signUp({ email: 'di@example.org', password: 'S3cret-pass' });
  const { data, error } = await supabase.functions.invoke('generate', {
    body: {
      prompt: 'Create a script that loops through all found records and sets the Status field to "Reviewed"',
    },
  });
  assert.equal(error, null);
  assert.equal(data.success, true);
  assert.equal(data.creditsRemaining, 4);
  assert.ok(Array.isArray(data.json.steps));

  const refused = await supabase.functions.invoke('generate', { body: { prompt: 'x', mode: 'dream' } });
  assert.equal(refused.error.context.status, 422);
});
