// End-to-end test page: records native events and page keys for the tests to read.
const events = [];
const keys = [];
window.__events = events;
window.__keys = keys;

window.__quilletEvent = (name, payloadJson) => {
  events.push({ name, payload: JSON.parse(payloadJson) });
};

window.quilletInvoke = (cmd, args = {}) =>
  window.webkit.messageHandlers.quillet.postMessage({ cmd, args });

document.addEventListener("keydown", (e) => {
  if (["Control", "Shift", "Alt", "Meta"].includes(e.key)) return;
  if (e.ctrlKey || e.metaKey) keys.push({ key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey });
});

// The first command of the page, as the real page asks for its settings at start.
window.__fonts = window.quilletInvoke("list_fonts");

window.__styleNonce = document.querySelector("style")?.nonce ?? null;
window.__pageReady = true;
document.getElementById("status").textContent = "ready";
