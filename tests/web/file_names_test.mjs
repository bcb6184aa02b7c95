// The browser page's lookup of an issue's files against the table the C++ lookup is held to.
// Usage: node file_names_test.mjs PAGE_JS CASES_TSV
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [pagePath, casesPath] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(readFileSync(pagePath, "utf8"), context, { filename: pagePath });
const { matchName } = context;
if (typeof matchName !== "function") throw new Error(`${pagePath} defines no matchName`);

const list = (text) => (text === "-" ? [] : text.split("|"));
let failures = 0, rows = 0;
for (const line of readFileSync(casesPath, "utf8").split("\n")) {
  if (line === "" || line.startsWith("#")) continue;
  const [wanted, entries, found, matches] = line.split("\t");
  rows++;
  const got = matchName(list(entries), wanted);
  const expected = { found: found === "-" ? null : found, matches: list(matches) };
  if (JSON.stringify({ found: got.found, matches: [...got.matches] }) !== JSON.stringify(expected)) {
    failures++;
    console.error(`${wanted} among ${entries}: got ${JSON.stringify(got)}, want ${JSON.stringify(expected)}`);
  }
}
if (rows === 0) throw new Error(`${casesPath} holds no cases`);
if (failures) process.exit(1);
console.log(`${rows} cases agree`);
