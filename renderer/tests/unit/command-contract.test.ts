import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { createApi, type QuilletApi } from "../../src/bridge/api";
import type { BridgeClient, Unlisten } from "../../src/bridge/client";
import { findUp, readContract } from "../support/contract";

/**
 * The page's command list and its mock bridge against the program's command table
 * (mirrored in tests/contract/commands.json and checked there by the program's tests).
 */
interface ContractEntry {
  name: string;
  args: string[];
  runs: "main" | "task";
}

/** Commands the page declares ahead of their native side (the gist commands). */
const AWAITING_NATIVE = new Set<string>([]);

function loadContract(): Map<string, string[]> {
  const entries = readContract("commands.json") as ContractEntry[];
  return new Map(entries.map((e) => [e.name, e.args]));
}

/** Every command method of window.api with the keys it sends, in order. */
function pageCommands(): Map<string, string[]> {
  const sent: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  const client: BridgeClient = {
    invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      sent.push({ cmd, args });
      return Promise.resolve(null as T);
    },
    listen: () => Promise.resolve((() => {}) as Unlisten),
    convertFileSrc: (p: string) => p,
  };
  const api = createApi(client) as unknown as Record<string, (...args: unknown[]) => unknown>;
  for (const method of Object.keys(api) as Array<keyof QuilletApi>) {
    if (method.startsWith("on")) continue;
    api[method]!(...new Array(api[method]!.length).fill("x"));
  }
  return new Map(sent.map((s) => [s.cmd, Object.keys(s.args)]));
}

async function mockCommands(): Promise<string[]> {
  const url = pathToFileURL(findUp("tests/support/mock-bridge.js")).href;
  const { nativeSide } = (await import(url)) as { nativeSide: (config: object) => void };
  const stage = globalThis as unknown as { window?: Record<string, unknown> };
  const saved = stage.window;
  stage.window = {};
  try {
    nativeSide({ settings: {}, session: {} });
    const mock = stage.window["__quilletMock"] as { commandNames: () => string[] };
    return mock.commandNames();
  } finally {
    stage.window = saved;
  }
}

test("the page sends every command of the program's table with its argument keys", () => {
  const contract = loadContract();
  const page = pageCommands();
  for (const [name, keys] of contract) {
    assert.ok(page.has(name), `the program has ${name}, the page does not declare it`);
    assert.deepEqual(page.get(name), keys, `argument keys of ${name}`);
  }
  for (const name of page.keys()) {
    if (contract.has(name)) {
      assert.ok(!AWAITING_NATIVE.has(name), `${name} is in the program's table now: take it out of AWAITING_NATIVE`);
    } else {
      assert.ok(AWAITING_NATIVE.has(name), `the page declares ${name}, which the program does not have`);
    }
  }
});

test("the mock bridge answers only commands of the program's table", async () => {
  const contract = loadContract();
  const page = pageCommands();
  const names = await mockCommands();
  for (const name of names) {
    assert.ok(
      contract.has(name) || AWAITING_NATIVE.has(name),
      `the mock bridge answers ${name}, which the program does not have`,
    );
  }
  for (const name of page.keys()) assert.ok(names.includes(name), `the mock bridge does not answer ${name}`);
});
