import { test } from "node:test";
import assert from "node:assert/strict";
import { choosePaste, type PasteChoice } from "../../src/editor/paste";

test("a paste is text when any item has text, else its last picture", () => {
  const cases: Array<[string, string[][], PasteChoice]> = [
    ["nothing", [], null],
    ["html only", [["text/html"]], null],
    ["text alone", [["text/plain"]], { kind: "text", item: 0 }],
    ["a picture alone", [["image/png"]], { kind: "image", item: 0, type: "image/png" }],
    ["one item with a picture and its text", [["image/png", "text/plain"]], { kind: "text", item: 0 }],
    ["a picture item before a text item", [["image/png"], ["text/plain"]], { kind: "text", item: 1 }],
    ["two pictures: the last", [["image/png"], ["text/html"], ["image/jpeg"]], { kind: "image", item: 2, type: "image/jpeg" }],
    ["an item with two picture types: its last", [["image/png", "image/jpeg"], ["text/html"]], { kind: "image", item: 0, type: "image/jpeg" }],
  ];
  for (const [name, items, expected] of cases) assert.deepEqual(choosePaste(items), expected, name);
});
