// Drives `quorvel mcp` through the official MCP client over stdio, as an agent would:
// a whole session on a fresh project, a cancelled export, and a read-only connection.
// Usage: node session.mjs <path to quorvel>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const tool = path.resolve(process.argv[2] ?? "");
assert.ok(fs.existsSync(tool), `quorvel not found at ${tool}`);

const root = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-mcp-client-"));
const project = path.join(root, "project");
const longTakes = 6;
const timeout = 300_000;

function run(program, args) {
  return execFileSync(program, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

async function connect(readOnly) {
  const args = ["--project", project, "mcp"];
  if (readOnly) args.push("--read-only");
  const transport = new StdioClientTransport({
    command: tool,
    args,
    stderr: "inherit",
    env: { ...process.env, QUORVEL_APP_SUPPORT: path.join(root, "support") },
  });
  const client = new Client({ name: "quorvel-mcp-client-test", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

// A tool call whose result must not be an error; returns the structured result.
async function call(client, name, args = {}, options = {}) {
  const reply = await client.callTool({ name, arguments: args }, undefined, { timeout, ...options });
  const text = reply.content?.find((c) => c.type === "text")?.text;
  assert.ok(!reply.isError, `${name} failed: ${text}`);
  assert.equal(typeof reply.structuredContent, "object", `${name} gave no structured result`);
  assert.deepEqual(JSON.parse(text), reply.structuredContent, `${name}: text and structured result differ`);
  assert.match(reply.structuredContent.revision, /^[0-9a-f]{64}$/, `${name}: no revision`);
  return { result: reply.structuredContent, content: reply.content };
}

async function callError(client, name, args = {}) {
  const reply = await client.callTool({ name, arguments: args }, undefined, { timeout });
  assert.ok(reply.isError, `${name} should have failed`);
  return reply.content[0].text;
}

function sha256(file) {
  return createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

function decodes(file) {
  run("ffmpeg", ["-v", "error", "-xerror", "-i", file, "-f", "null", "-"]);
}

// Every entry, hidden ones too: a staging file left behind is a leak however it is named.
function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true });
}

const writingTools = [
  "add_lines", "update_line", "update_lines", "move_line", "import_script", "import_audio", "manage_take",
  "transcribe", "set_transcript", "correct_word", "edit_audio", "generate_speech", "export_audio",
  "rename_line", "set_voice", "export_sequence", "save_episode", "import_episode", "export_episode",
  "export_script",
];
const readOnlyTools = [
  "project_status", "validate_project", "list_lines", "find_audio", "get_line", "get_transcript",
  "audit_audio", "listen", "listen_sequence", "plan_export", "get_episode", "listen_episode",
];

async function wholeSession() {
  run(tool, ["init", project, "--name", "Client session"]);
  fs.writeFileSync(
    path.join(project, "script.csv"),
    "id,character,text\n" +
      "intro,Ada,Welcome to the show\n" +
      "outro,Ada,Thank you for listening\n",
  );
  // Long takes make an export slow enough to be cancelled half way.
  const long = path.join(project, "long.wav");
  run("sox", ["-n", "-r", "48000", "-b", "24", "-c", "1", long, "synth", "240", "sine", "300", "gain", "-12"]);

  const client = await connect(false);
  try {
    assert.equal(client.getServerVersion().name, "quorvel");
    const caps = client.getServerCapabilities();
    for (const key of ["tools", "resources", "prompts"]) assert.ok(caps[key], `capability ${key}`);
    assert.match(client.getInstructions(), /project_status first/);

    const { tools } = await client.listTools();
    assert.equal(tools.length, 33);
    for (const t of tools) {
      assert.equal(t.inputSchema.type, "object");
      assert.equal(t.annotations.readOnlyHint, readOnlyTools.includes(t.name) || t.name === "list_voices");
    }
    const { resources } = await client.listResources();
    assert.deepEqual(resources.map((r) => r.uri), ["quorvel://project", "quorvel://script", "quorvel://audit"]);
    const { resourceTemplates } = await client.listResourceTemplates();
    assert.equal(resourceTemplates[0].uriTemplate, "quorvel://line/{id}");
    const { prompts } = await client.listPrompts();
    assert.deepEqual(prompts.map((p) => p.name), ["audit_takes", "fill_missing"]);
    const prompt = await client.getPrompt({ name: "audit_takes" });
    assert.match(prompt.messages[0].content.text, /validate_project/);
    const status = JSON.parse((await client.readResource({ uri: "quorvel://project" })).contents[0].text);
    assert.equal(status.read_only, false);

    // Import the script: a preview first, then the same file committed.
    const preview = (await call(client, "import_script", { file: "script.csv" })).result;
    assert.equal(preview.committed, false);
    const imported = (await call(client, "import_script", {
      file: "script.csv", commit: true, source_hash: preview.source_hash, if_revision: preview.revision,
    })).result;
    assert.equal(imported.committed, true);
    assert.equal(imported.total, 2);

    // Generate the missing lines with a system voice: plan, then commit the reviewed plan.
    const plan = (await call(client, "generate_speech", { provider: "apple", voice: "flite:slt" })).result;
    assert.equal(plan.committed, false);
    assert.equal(plan.count, 2);
    assert.equal(plan.requires_billing_confirmation, false);
    const generated = (await call(client, "generate_speech", {
      provider: "apple", voice: "flite:slt", commit: true, if_revision: plan.revision,
    })).result;
    assert.equal(generated.generated.length, 2);
    assert.deepEqual(generated.failed, []);

    // Transcribe with a progress token; the notices arrive and end at the total.
    const notices = [];
    const transcribed = (await call(client, "transcribe", { refresh: true }, {
      onprogress: (p) => notices.push(p),
    })).result;
    assert.deepEqual(transcribed.failed, []);
    assert.equal(transcribed.transcribed.length, 2);
    // The client hands notices on a turn later than the reply, so the last one may come too late
    // to be seen; those seen count up to the two takes.
    assert.ok(notices.length > 0, "transcribe sent no progress");
    for (const [i, notice] of notices.entries()) {
      assert.equal(notice.total, 2);
      assert.ok(notice.progress <= notice.total && (i === 0 || notice.progress >= notices[i - 1].progress));
    }
    const intro = transcribed.transcribed.find((t) => t.id === "intro");
    assert.match(intro.heard.toLowerCase(), /welcome/);

    const audit = (await call(client, "audit_audio", {})).result;
    assert.equal(audit.next_offset, null);

    // Cut one word, then undo it: the take's length comes back exactly.
    const before = (await call(client, "get_line", { id: "intro" })).result;
    const transcript = (await call(client, "get_transcript", { id: "intro" })).result;
    assert.ok(transcript.words.length >= 2, "intro has too few words to cut one");
    const cut = (await call(client, "edit_audio", {
      id: "intro", action: "delete", range: { first_word: 2 },
    })).result;
    const undone = (await call(client, "edit_audio", { id: "intro", action: "undo" })).result;
    assert.ok(cut.duration_ms < undone.duration_ms, "the cut did not shorten the take");
    const after = (await call(client, "get_line", { id: "intro" })).result;
    assert.deepEqual(after.line?.takes ?? after.takes, before.line?.takes ?? before.takes);

    // Listening returns WAV audio as an audio content block.
    const heard = await call(client, "listen", { id: "intro" });
    const audio = heard.content.find((c) => c.type === "audio");
    assert.equal(audio.mimeType, "audio/wav");
    assert.equal(Buffer.from(audio.data, "base64").subarray(0, 4).toString(), "RIFF");

    // Plan and run an export; the files decode and the manifest's hashes match them.
    const exportPlan = (await call(client, "plan_export", { ids: ["intro", "outro"], format: "both" })).result;
    const exportNotices = [];
    const report = (await call(client, "export_audio", {
      ids: ["intro", "outro"], format: "both", if_revision: exportPlan.revision,
    }, { onprogress: (p) => exportNotices.push(p) })).result;
    assert.equal(report.ok, true);
    assert.equal(report.exported_count, 2);
    assert.equal(report.file_count, 4);
    assert.ok(exportNotices.length > 0, "export sent no progress");
    const manifest = JSON.parse(fs.readFileSync(report.manifest_path, "utf8"));
    assert.equal(manifest.files.length, 4);
    for (const record of manifest.files) {
      const file = path.join(report.output_dir, record.path);
      assert.equal(sha256(file), record.sha256, `hash of ${record.path}`);
      decodes(file);
    }

    // A cancelled export publishes nothing.
    const longIds = Array.from({ length: longTakes }, (_, i) => `long-${i + 1}`);
    await call(client, "add_lines", { lines: longIds.map((id) => ({ id, text: "A long take" })) });
    for (const id of longIds) await call(client, "import_audio", { id, file: "long.wav" });
    const controller = new AbortController();
    const cancelled = client.callTool(
      { name: "export_audio", arguments: { ids: longIds, format: "mp3", folder: "cancelled", normalize_lufs: -16 } },
      undefined,
      { timeout, signal: controller.signal, onprogress: () => controller.abort("enough") },
    );
    await assert.rejects(cancelled);
    await client.ping(); // the server goes on after the cancellation
    // The server drops the cancelled call at its next progress step; wait until it answers again.
    await call(client, "project_status", {});
    assert.deepEqual(filesUnder(path.join(project, "exports", "cancelled")), []);
  } finally {
    await client.close();
  }
}

async function readOnlySession() {
  const client = await connect(true);
  try {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), readOnlyTools);
    for (const t of tools) assert.ok(!("if_revision" in t.inputSchema.properties), `${t.name} offers if_revision`);
    const { prompts } = await client.listPrompts();
    assert.deepEqual(prompts.map((p) => p.name), ["audit_takes"]);
    const status = (await call(client, "project_status", {})).result;
    assert.equal(status.read_only, true);
    assert.ok(!("elevenlabs_status" in status));
    const bytes = fs.readFileSync(path.join(project, "project.json"));
    for (const name of writingTools) {
      await assert.rejects(client.callTool({ name, arguments: {} }), /Unknown or disabled tool/, name);
    }
    assert.deepEqual(fs.readFileSync(path.join(project, "project.json")), bytes);
    assert.match(await callError(client, "get_line", { id: "nobody" }), /Unknown line nobody/);
  } finally {
    await client.close();
  }
}

try {
  await wholeSession();
  await readOnlySession();
  console.log("MCP client session passed");
} finally {
  fs.rmSync(root, { recursive: true, force: true });
}
