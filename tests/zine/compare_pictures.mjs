// Compares two PNG pictures pixel by pixel and prints their sizes and the share of pixels that
// differ. Usage: node compare_pictures.mjs A.png B.png MAX_PERCENT; status 1 where the sizes
// differ or more than MAX_PERCENT of the pixels do.
import fs from "node:fs";
import { decodePng } from "../browser/png.mjs";

const [first, second, most] = process.argv.slice(2);
const a = decodePng(fs.readFileSync(first));
const b = decodePng(fs.readFileSync(second));
if (a.width !== b.width || a.height !== b.height) {
  console.log(`${first} is ${a.width} x ${a.height}, ${second} ${b.width} x ${b.height}`);
  process.exit(1);
}
let differ = 0;
for (let i = 0; i < a.rgba.length; i += 4) {
  if (a.rgba.readUInt32BE(i) !== b.rgba.readUInt32BE(i)) differ++;
}
const percent = (100 * differ) / (a.width * a.height);
console.log(`${a.width} x ${a.height}: ${differ} pixels differ, ${percent.toFixed(2)}%`);
process.exit(percent <= Number(most) ? 0 : 1);
