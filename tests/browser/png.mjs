// Decodes PNG pictures into raw RGBA, so that the judges compare pixels without a PNG library of
// their own: the screenshots Chromium takes (8-bit RGB or RGBA) and the 4-bit palette pictures
// art viewers write. Not interlaced.
import zlib from "node:zlib";

export function decodePng(png) {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let width = 0, height = 0, depth = 0, channels = 0, palette = null;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [bits, colour, , , interlace] = body.subarray(8, 13);
      const rgb = (colour === 2 || colour === 6) && bits === 8;
      const indexed = colour === 3 && [1, 2, 4, 8].includes(bits);
      if (interlace !== 0 || !(rgb || indexed)) {
        throw new Error(`PNG form not handled: depth ${bits}, colour ${colour}, interlace ${interlace}`);
      }
      depth = bits;
      channels = colour === 6 ? 4 : colour === 2 ? 3 : 1;
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  if (channels === 1 && !palette) throw new Error("a palette PNG without its palette");
  const raw = zlib.inflateSync(Buffer.concat(data));
  // Filters work on bytes, and on whole pixels where a pixel is a byte or more.
  const stride = Math.ceil((width * channels * depth) / 8);
  const step = Math.max(1, (channels * depth) / 8);
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= step ? rows[y * stride + x - step] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const upLeft = x >= step && y > 0 ? rows[(y - 1) * stride + x - step] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = y * width + x;
      if (channels === 1) {
        const bit = x * depth;
        const byte = rows[y * stride + (bit >> 3)];
        const index = (byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        palette.copy(rgba, 4 * i, 3 * index, 3 * index + 3);
        rgba[4 * i + 3] = 255;
        continue;
      }
      const from = y * stride + channels * x;
      rgba[4 * i] = rows[from];
      rgba[4 * i + 1] = rows[from + 1];
      rgba[4 * i + 2] = rows[from + 2];
      rgba[4 * i + 3] = channels === 4 ? rows[from + 3] : 255;
    }
  }
  return { width, height, rgba };
}
