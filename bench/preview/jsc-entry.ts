import { Marked } from "marked";
import markedAlert from "marked-alert";
import markedFootnote from "marked-footnote";
import { rewrittenRules, withLinearWalk } from "../../renderer/src/preview/marked-rules";
import { mixedDocument, wideTable, nestedQuotes } from "../../renderer/tests/support/big-docs.js";
(globalThis as any).mk = (patched: boolean) => { const m = new Marked({ gfm: true }); m.use(markedAlert(), markedFootnote()); if (patched) withLinearWalk(m); return m; };
(globalThis as any).rewrittenRules = rewrittenRules;
(globalThis as any).docs = { mixedDocument, wideTable, nestedQuotes };
