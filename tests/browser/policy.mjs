// The Content-Security-Policy of the pages the exports write: each sets it before anything
// loads and carries no script, handler or style of its own; and, run in Chromium, none of what
// it does is refused.
import fs from "node:fs";
import path from "node:path";

// Every .html file under the folder, by its path from there.
function pagesUnder(folder, from = "") {
  return fs.readdirSync(path.join(folder, from), { withFileTypes: true }).flatMap((entry) => {
    const name = path.join(from, entry.name);
    if (entry.isDirectory()) return pagesUnder(folder, name);
    return entry.name.endsWith(".html") ? [name] : [];
  });
}

// What is wrong with the policy of each page of a written site, one line a fault.
export function policyFaults(site) {
  const faults = [];
  for (const name of pagesUnder(site)) {
    const html = fs.readFileSync(path.join(site, name), "utf8");
    const fault = (what) => faults.push(`${name}: ${what}`);
    const metas = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/g)];
    if (metas.length !== 1) fault(`${metas.length} policies`);
    const policy = metas[0]?.[1] ?? "";
    for (const directive of ["default-src 'self'", "style-src 'self'", "object-src 'none'"]) {
      if (!policy.split("; ").includes(directive)) fault(`no ${directive}`);
    }
    if (!/(^|; )script-src 'self'( 'wasm-unsafe-eval')?(;|$)/.test(policy)) fault(`script-src of ${policy}`);
    const loads = html.search(/<script|<link/);
    if (metas.length && loads >= 0 && metas[0].index > loads) fault("the policy comes after what it governs");
    for (const [, attributes, body] of html.matchAll(/<script([^>]*)>([^]*?)<\/script>/g)) {
      if (!/ src="[^"]+"/.test(attributes) || body.trim()) fault(`an inline script: <script${attributes}>`);
    }
    if (/<style|\sstyle=|\son[a-z]+=|javascript:/i.test(html)) fault("inline style, a handler or javascript:");
  }
  if (!faults.length && !pagesUnder(site).length) faults.push(`${site}: no pages`);
  return faults;
}

// Each refusal of the policy on the context's pages as a console error, for the tests' watch
// of console errors: Chromium's own message says what, this one that it was the policy.
export function reportViolations(context) {
  return context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`policy violation: ${event.effectiveDirective} refused ` +
        `${event.blockedURI || "inline code"} in ${event.documentURI}`);
    });
  });
}
